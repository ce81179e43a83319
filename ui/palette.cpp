/*
 * Holds the light and dark palettes as constant tables indexed by ThemeColourRole, together with
 * tables of control ids grouped by how the theme code treats them. Every function here only looks
 * up these tables, so none needs a window.
 */
#include "ui/palette.h"

#include <algorithm>

#include "ui/view_table.h"

namespace imagotwin {

namespace {

// The entries follow ThemeColourRole order, with [0] first and unused.
constexpr ThemePalette kLight{false,
                              {{{0, 0, 0},
                                {243, 243, 243},
                                {20, 20, 20},
                                {46, 125, 0},
                                {90, 90, 90},
                                {255, 255, 255},
                                {0, 0, 0},
                                {228, 241, 252},
                                {255, 255, 255},
                                {0, 70, 190},
                                {255, 255, 255},
                                {0, 0, 0},
                                {0, 95, 184}}}};

// Entry [0] differs from the light table's but is never read through a role, since the roles start
// at 1.
constexpr ThemePalette kDark{true,
                             {{{1, 1, 1},
                               {37, 48, 64},
                               {255, 255, 255},
                               {124, 252, 0},
                               {255, 255, 255},
                               {28, 37, 50},
                               {235, 235, 235},
                               {44, 60, 84},
                               {33, 44, 59},
                               {125, 190, 255},
                               {52, 64, 82},
                               {255, 255, 255},
                               {100, 180, 255}}}};

constexpr int kHeadingIds[] = {105, 301, 401};
constexpr int kOwnerButtonIds[] = {113, 200, 310, 313, 314};
// The same id that drawButtonWithoutTheme checks, which gives the unthemed Back button this fill.
constexpr int kResultsBackId = 200;

constexpr Rgb kDisabledFill{120, 120, 120};
constexpr Rgb kBackFill{255, 165, 0};
constexpr Rgb kButtonFill{124, 252, 0};

constexpr int kChoiceIds[] = {106, 107, 111, 309, 317, 324, 327, 319, 320, 321, 322, 323};
constexpr int kListIds[] = {103, 312, 203};
constexpr int kDropDownIds[] = {202, 326, 329, 303, 316, 305, 307};
constexpr int kTrackBarIds[] = {109};

// Visual styles off for the radio buttons and check boxes in dark mode, so
// that WM_CTLCOLORBTN's colours take effect on their text.
constexpr VisualStyleGroup kStyleGroups[] = {
    {kChoiceIds, false, L"", L"", nullptr},
    {kListIds, false, L"DarkMode_Explorer", nullptr, L"Explorer"},
    {kDropDownIds, false, L"DarkMode_CFD", nullptr, nullptr},
    {kTrackBarIds, false, L"DarkMode_Explorer", nullptr, nullptr},
    {kListIds, true, L"DarkMode_ItemsView", nullptr, nullptr},
};

// Each entry pairs a list id with its background and text roles; the two folder lists share the
// edit colours.
constexpr ListColours kListColours[] = {
    {103, kColourEditBack, kColourEditText},
    {312, kColourEditBack, kColourEditText},
    {203, kColourResultsBack, kColourResultsText},
};

// A linear search; the longest id table here has twelve entries.
bool contains(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

const ThemePalette& LightPalette() { return kLight; }
const ThemePalette& DarkPalette() { return kDark; }

bool ResolveDarkTheme(int themeSetting, std::optional<uint32_t> appsUseLightTheme) {
    // For example, (2, anything) is dark, (0, 0) is dark, and (0, nullopt), (0, 1), (1, 0) and (5,
    // 0) are light.
    if (themeSetting == 2) return true;
    if (themeSetting == 0) return appsUseLightTheme.has_value() && *appsUseLightTheme == 0;
    return false;
}

ThemeColourRole TextRoleForControl(int id) {
    // The link check comes first, so a link control keeps the link colour even if its id were also
    // listed as a heading.
    const ControlSpec* control = FindControl(id);
    if (control && (control->kind == ControlKind::Link || control->kind == ControlKind::LinkRight))
        return kColourLink;
    if (contains(kHeadingIds, id)) return kColourAccent;
    return kColourText;
}

std::span<const int> OwnerButtonIds() { return kOwnerButtonIds; }

Rgb OwnerButtonFill(int id, bool disabled) {
    if (disabled) return kDisabledFill;
    // Disabled wins over the Back id, so a disabled 200 is grey.
    return id == kResultsBackId ? kBackFill : kButtonFill;
}

std::span<const VisualStyleGroup> VisualStyleGroups() { return kStyleGroups; }
std::span<const ListColours> ThemedListColours() { return kListColours; }

}  // namespace imagotwin
