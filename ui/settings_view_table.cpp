// The settings view's controls as the window creates, relabels and lays them
// out. Sizes are pixels at 96 DPI; W and H are the client size.
#include <algorithm>

#include "ui/view_table.h"

namespace imagotwin {

namespace {

// Every coordinate goes through s.S, so a box written at 96 DPI keeps its proportions at any scale
// and does not move when the window is resized.
template <int X, int Y, int Wd, int Ht>
ControlBox fixedBox(const LayoutSize& s) {
    return {s.S(X), s.S(Y), s.S(Wd), s.S(Ht)};
}

// A box whose left edge is W - fromRight.
template <int FromRight, int Y, int Wd, int Ht>
ControlBox rightBox(const LayoutSize& s) {
    // Only the left edge follows the client width. For example, at W = 1000 with S leaving values
    // unchanged, rightBox<220, 20, 160, 22> starts at x 780 and ends at 940.
    return {s.width - s.S(FromRight), s.S(Y), s.S(Wd), s.S(Ht)};
}

// The right column's width and the ignore list's height.
int w3(const LayoutSize& s) { return std::max(s.S(280), s.width - s.S(720)); }
// w3 grows with the width beyond 720 and never drops below 280; hL takes the height below 444,
// with a floor of 60. For example, at width 1200 and height 600 (S unchanged), w3 is 480 and hL is
// 156.
int hL(const LayoutSize& s) { return std::max(s.S(60), s.height - s.S(444)); }

// A control of the right column: x, y fixed, width w3 + extra.
template <int X, int Y, int Extra, int Ht>
ControlBox columnBox(const LayoutSize& s) {
    // Extra widens the column's headings. Headings start at 630 with Extra 30, so their right
    // edge, 630 + w3 + 30, lines up with the check boxes at 660 + w3.
    return {s.S(X), s.S(Y), w3(s) + s.S(Extra), s.S(Ht)};
}

// The list's top is a scaled 344 and its height is hL. The buttons below add the same hL to a
// scaled 356, so they always sit 12 (scaled) below the list's bottom edge.
ControlBox ignoreListBox(const LayoutSize& s) { return {s.S(660), s.S(344), w3(s), hL(s)}; }

// X picks the button's place: 660 lines up with the ignore list's left edge, and 820 leaves 10
// after the first button's 150 width.
template <int X>
ControlBox ignoreButtonBox(const LayoutSize& s) {
    return {s.S(X), s.S(356) + hL(s), s.S(150), s.S(34)};
}

using K = ControlKind;
using F = FontRole;

// Each row gives the control id, its kind, the UI text number of its label (-1 when the table sets
// none), its font and its box function. The left column runs from y 108 down to 586 at fixed
// places; the right column's width and the ignore list's height follow the window through w3 and
// hL.
constexpr ControlSpec kControls[] = {
    {300, K::Link, 59, F::Link, fixedBox<60, 20, 100, 22>},
    {330, K::LinkRight, 113, F::Link, rightBox<220, 20, 160, 22>},
    {502, K::LinkRight, 135, F::Link, rightBox<310, 46, 250, 22>},
    {301, K::Label, 36, F::Title, fixedBox<70, 55, 300, 40>},
    {325, K::Label, 92, F::Bold, fixedBox<120, 108, 450, 22>},
    {326, K::ComboBox, -1, F::Normal, fixedBox<150, 134, 215, 220>},
    {328, K::Label, 93, F::Bold, fixedBox<385, 108, 215, 22>},
    {329, K::ComboBox, -1, F::Normal, fixedBox<385, 134, 215, 220>},
    {302, K::Label, 94, F::Bold, fixedBox<120, 178, 500, 22>},
    {303, K::ComboBox, -1, F::Normal, fixedBox<150, 204, 450, 220>},
    {315, K::Label, 95, F::Bold, fixedBox<120, 248, 500, 22>},
    {316, K::ComboBox, -1, F::Normal, fixedBox<150, 274, 150, 220>},
    {317, K::CheckBox, 97, F::Normal, fixedBox<150, 316, 450, 22>},
    {324, K::CheckBox, 98, F::Normal, fixedBox<150, 342, 450, 22>},
    {304, K::Label, 99, F::Bold, fixedBox<120, 384, 400, 22>},
    {305, K::NumberEdit, -1, F::Normal, fixedBox<150, 410, 70, 26>},
    {306, K::LabelCentred, -1, F::Normal, fixedBox<228, 413, 14, 22>},  // "x", the same in every language
    {307, K::NumberEdit, -1, F::Normal, fixedBox<250, 410, 70, 26>},
    {308, K::Label, 100, F::Bold, fixedBox<120, 456, 400, 22>},
    {309, K::CheckBox, 101, F::Normal, fixedBox<150, 482, 450, 22>},
    {310, K::OwnerButton, 102, F::Normal, fixedBox<150, 516, 190, 32>},
    {500, K::Label, 120, F::Bold, fixedBox<120, 560, 400, 22>},
    {501, K::ComboBox, -1, F::Normal, fixedBox<150, 586, 450, 220>},
    {318, K::Label, 103, F::Bold, columnBox<630, 108, 30, 22>},
    {319, K::CheckBox, 104, F::Normal, columnBox<660, 134, 0, 22>},
    {320, K::CheckBox, 105, F::Normal, columnBox<660, 160, 0, 22>},
    {321, K::CheckBox, 106, F::Normal, columnBox<660, 186, 0, 22>},
    {322, K::CheckBox, 107, F::Normal, columnBox<660, 212, 0, 22>},
    {323, K::CheckBox, 108, F::Normal, columnBox<660, 238, 0, 22>},
    {327, K::CheckBox, 109, F::Normal, columnBox<660, 274, 0, 22>},
    {311, K::Label, 110, F::Bold, columnBox<630, 316, 30, 22>},
    {312, K::ListView, -1, F::Normal, ignoreListBox},
    {313, K::OwnerButton, 111, F::Normal, ignoreButtonBox<660>},
    {314, K::OwnerButton, 112, F::Normal, ignoreButtonBox<820>},
};

}  // namespace

// The span views a static table, so it stays valid for the program's lifetime.
std::span<const ControlSpec> SettingsViewControls() { return kControls; }

}  // namespace imagotwin
