// The controls of the four views as tables: one row per control with its id,
// kind, text, font and layout formula. Creation, relabelling, showing and
// hiding per view and WM_SIZE all walk these tables, so a control exists in
// exactly one place. Portable: the layout formulas are tested natively.
//
//   LayoutSize client{1094, 741, 96};
//   for (const ViewTable& view : AllViewTables())
//       for (const ControlSpec& c : view.controls) {
//           ControlBox box = c.layout(client);   // pixels of the window's DPI
//           ...
//       }
#pragma once

#include <span>

namespace imagotwin {

enum class ViewId : int { Start = 0, Results = 1, Settings = 2, Info = 3 };
inline constexpr int kViewCount = 4;

enum class FontRole : int { Normal, Bold, Title, Link, Product, Small };
inline constexpr int kFontRoleCount = 6;

// The "Kind" column of the tables. The window maps each kind to a window
// class and style in one place.
enum class ControlKind : int {
    Label,            // static, left-aligned
    LabelCentred,     // static, centred
    LabelRight,       // static, right-aligned
    LabelEllipsis,    // static that ends in an ellipsis
    Link,             // static with the link font, colour and hand cursor; click = command
    LinkRight,        // a right-aligned link
    OwnerButton,      // owner-drawn push button
    Radio,            // radio button
    RadioGroupStart,  // radio button that starts a group
    CheckBox,
    ListView,         // report-style list view
    TrackBar,
    ProgressBar,
    ComboBox,         // drop-down list
    Edit,             // single-line edit
    NumberEdit,       // single-line edit that takes digits only
    Button,           // standard push button
};

// Sizes in the tables are pixels at 96 DPI; S() scales one to the window's DPI.
struct LayoutSize {
    int width = 0;   // W, client width in pixels of the window's DPI
    int height = 0;  // H, client height
    int dpi = 96;
    int S(int px96) const { return px96 * dpi >= 0 ? (px96 * dpi + 48) / 96 : -((-px96 * dpi + 48) / 96); }
};

struct ControlBox {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ControlBox&, const ControlBox&) = default;
};

using LayoutFunction = ControlBox (*)(const LayoutSize&);

struct ControlSpec {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    int textId = -1;  // string table id, or -1 for a text set by code
    FontRole font = FontRole::Normal;
    LayoutFunction layout = nullptr;
};

struct ViewTable {
    ViewId view;
    std::span<const ControlSpec> controls;
};

// One table per view, each defined beside its view.
std::span<const ControlSpec> StartViewControls();
std::span<const ControlSpec> ResultsViewControls();
std::span<const ControlSpec> SettingsViewControls();
std::span<const ControlSpec> InfoViewControls();

// The four tables in view order.
std::span<const ViewTable> AllViewTables();

// The row of a control id in any view, or nullptr.
const ControlSpec* FindControl(int id);
// The table of `view`.
std::span<const ControlSpec> ViewControls(ViewId view);
// Whether control `id` is a row of `view`'s table.
bool IsControlOfView(int id, ViewId view);

// The minimum tracking size of the window, in pixels at 96 DPI.
inline constexpr int kMinimumWindowWidth = 1010;
inline constexpr int kMinimumWindowHeight = 700;

}  // namespace imagotwin
