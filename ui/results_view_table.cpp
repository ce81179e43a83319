// The results view's controls. Sizes are pixels at 96 DPI, scaled by S().
//
// The five command buttons (204 to 208) share the top row with "Back" and the
// sort choice: between x = 122 and 12 pixels before the "Sort by" label, at
// least 90 pixels wide with 8 pixels between them, the longer labels taking
// the room beyond that, as high as "Back". The list and
// the summary line keep the whole height below.
#include <algorithm>
#include <array>

#include "ui/results_view_ids.h"
#include "ui/view_table.h"

namespace imagotwin {
namespace {

using K = ControlKind;
using F = FontRole;
using L = LayoutSize;

// Beyond the minimum width, the room goes to the buttons with the longest
// labels ("To Recycle Bin", "Delete permanently", "Export (CSV/JSON)"), in
// tenths.
constexpr std::array<int, 5> kExtraWidthTenths = {0, 2, 0, 4, 4};

template <int Slot>
ControlBox commandButton(const L& c) {
    const int left = c.S(122);
    const int right = c.width - c.S(372);
    const int gap = c.S(8);
    const int minimum = c.S(90);
    const int extra = std::max(0, right - left - 4 * gap - 5 * minimum);
    const auto width = [&](int slot) { return minimum + extra * kExtraWidthTenths[slot] / 10; };
    int x = left;
    for (int slot = 0; slot < Slot; ++slot) x += width(slot) + gap;
    return ControlBox{x, c.S(12), width(Slot), c.S(30)};
}

constexpr std::array<ControlSpec, 10> kResultsView{{
    {kResultsBackId, K::OwnerButton, 59, F::Normal, [](const L& c) { return ControlBox{c.S(20), c.S(12), c.S(90), c.S(30)}; }},
    {kSortLabelId, K::LabelRight, 60, F::Normal,
     [](const L& c) { return ControlBox{c.width - c.S(360), c.S(18), c.S(120), c.S(22)}; }},
    {kSortComboId, K::ComboBox, -1, F::Normal,
     [](const L& c) { return ControlBox{c.width - c.S(235), c.S(14), c.S(215), c.S(220)}; }},
    {kResultsListControlId, K::ListView, -1, F::Normal,
     [](const L& c) {
         return ControlBox{c.S(20), c.S(54), c.width - c.S(40), std::max(c.S(60), c.height - c.S(114))};
     }},
    {kAutoSelectId, K::Button, 61, F::Normal, commandButton<0>},
    {kRecycleButtonId, K::Button, 62, F::Normal, commandButton<1>},
    {kMoveButtonId, K::Button, 63, F::Normal, commandButton<2>},
    {kDeleteButtonId, K::Button, 64, F::Normal, commandButton<3>},
    {kExportButtonId, K::Button, 65, F::Normal, commandButton<4>},
    {kResultsSummaryId, K::LabelEllipsis, -1, F::Normal,
     [](const L& c) { return ControlBox{c.S(20), c.height - c.S(40), c.width - c.S(40), c.S(22)}; }},
}};

}  // namespace

std::span<const ControlSpec> ResultsViewControls() { return kResultsView; }

std::array<int, 5> FittedResultColumnWidths(int listWidth, int dpi) {
    const L s{0, 0, dpi};
    const int standard = s.S(100);
    const int rest = listWidth - 3 * standard;
    const int name = std::max(standard, rest / 3);
    const int path = std::max(standard, rest - name);
    return {name, standard, standard, standard, path};
}

}  // namespace imagotwin
