// The start view's controls: folders, search options, the search button and
// the progress display. Sizes are pixels at 96 DPI, scaled by S().
#include <algorithm>
#include <array>

#include "ui/start_view_ids.h"
#include "ui/view_table.h"

namespace imagotwin {
namespace {

using K = ControlKind;
using F = FontRole;
using L = LayoutSize;

// The list takes whatever height is left after 385 scaled pixels are kept for the parts above and
// below it, but never less than 60. At 96 DPI a 600-pixel-high window gives 600 - 385 = 215, and a
// 400-pixel-high window gives 15, which is raised to 60.
int folderListHeight(const L& c) { return std::max(c.S(60), c.height - c.S(385)); }
// The status line and progress bar start at x 330 and keep 300 pixels free on their right, so 630
// = 330 + 300. A width of 1000 gives 370; a width of 700 gives 70, which is raised to 100.
int statusWidth(const L& c) { return std::max(c.S(100), c.width - c.S(630)); }

// Each entry holds the id, the kind, a string number (-1 for controls with no fixed text) and the
// font role, plus a box worked out from the current size. Controls placed from c.height stay
// anchored to the bottom, while the folder list stretches to fill the space between.
constexpr std::array<ControlSpec, 16> kStartView{{
    {kDropHintId, K::LabelCentred, 26, F::Title, [](const L& c) { return ControlBox{0, c.S(32), c.width, c.S(36)}; }},
    {kOrLabelId, K::LabelCentred, 27, F::Normal, [](const L& c) { return ControlBox{0, c.S(86), c.width, c.S(20)}; }},
    {kAddFolderId, K::Link, 28, F::Link,
     [](const L& c) { return ControlBox{c.width / 2 - c.S(100), c.S(108), c.S(200), c.S(22)}; }},
    {kFolderListId, K::ListView, -1, F::Normal,
     [](const L& c) { return ControlBox{c.S(60), c.S(150), c.width - c.S(120), folderListHeight(c)}; }},
    {kRemoveFolderId, K::LinkRight, 29, F::Link,
     [](const L& c) {
         // The link sits 8 pixels under the list's bottom edge. Its right edge is at width - 230 +
         // 170 = width - 60, the same as the list's right edge at 60 + (width - 120).
         return ControlBox{c.width - c.S(230), c.S(150) + folderListHeight(c) + c.S(8), c.S(170), c.S(22)};
     }},
    {kSearchOptionsId, K::Label, 30, F::Normal,
     [](const L& c) { return ControlBox{c.S(60), c.height - c.S(205), c.S(200), c.S(22)}; }},
    {kExactRadioId, K::RadioGroupStart, 31, F::Normal,
     [](const L& c) { return ControlBox{c.S(80), c.height - c.S(175), c.S(380), c.S(22)}; }},
    {kSimilarRadioId, K::Radio, 32, F::Normal,
     [](const L& c) { return ControlBox{c.S(80), c.height - c.S(153), c.S(380), c.S(22)}; }},
    {kMatchLabelId, K::Label, 33, F::Normal,
     [](const L& c) { return ControlBox{c.S(100), c.height - c.S(123), c.S(130), c.S(22)}; }},
    {kThresholdTrackId, K::TrackBar, -1, F::Normal,
     [](const L& c) { return ControlBox{c.S(235), c.height - c.S(129), c.S(230), c.S(32)}; }},
    {kThresholdLabelId, K::Label, -1, F::Normal,
     [](const L& c) { return ControlBox{c.S(475), c.height - c.S(123), c.S(60), c.S(22)}; }},
    {kSubfoldersCheckId, K::CheckBox, 34, F::Normal,
     [](const L& c) { return ControlBox{c.S(80), c.height - c.S(93), c.S(300), c.S(22)}; }},
    {kSettingsLinkId, K::Link, 36, F::Link,
     [](const L& c) { return ControlBox{c.S(60), c.height - c.S(40), c.S(160), c.S(22)}; }},
    // The text follows the running state ("Search" or "Cancel"), set by the view.
    {kSearchButtonId, K::OwnerButton, -1, F::Normal,
     [](const L& c) { return ControlBox{c.width - c.S(275), c.height - c.S(80), c.S(215), c.S(46)}; }},
    {kStatusLineId, K::LabelEllipsis, -1, F::Normal,
     [](const L& c) { return ControlBox{c.S(330), c.height - c.S(100), statusWidth(c), c.S(20)}; }},
    {kProgressBarId, K::ProgressBar, -1, F::Normal,
     [](const L& c) { return ControlBox{c.S(330), c.height - c.S(76), statusWidth(c), c.S(20)}; }},
}};

}  // namespace

// The table is a namespace-scope constant, so the span stays valid for the life of the program.
std::span<const ControlSpec> StartViewControls() { return kStartView; }

}  // namespace imagotwin
