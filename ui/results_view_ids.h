// Control and command ids of the results view (view 1) and its list's
// context menu. Portable: the view table, the view and the tests name them.
#pragma once

#include <array>

namespace imagotwin {

inline constexpr int kResultsBackId = 200;
inline constexpr int kSortLabelId = 201;
inline constexpr int kSortComboId = 202;
inline constexpr int kResultsListControlId = 203;
inline constexpr int kAutoSelectId = 204;
inline constexpr int kRecycleButtonId = 205;
inline constexpr int kMoveButtonId = 206;
inline constexpr int kDeleteButtonId = 207;
inline constexpr int kExportButtonId = 208;
inline constexpr int kResultsSummaryId = 209;

// Context menu of list 203.
inline constexpr int kMenuSelectAll = 600;
inline constexpr int kMenuSelectNone = 601;
inline constexpr int kMenuInvert = 602;
inline constexpr int kMenuSkipFirst = 603;
inline constexpr int kMenuRecycle = 604;
inline constexpr int kMenuDelete = 605;
inline constexpr int kMenuRemoveFromList = 606;
inline constexpr int kMenuOpenFolder = 607;
inline constexpr int kMenuMove = 608;
inline constexpr int kMenuRename = 609;
inline constexpr int kMenuExportNames = 610;

// The list's columns, in order: name (with the thumbnail), size,
// dimensions, match, full path.
inline constexpr int kResultColumnHeaders[5] = {41, 42, 43, 44, 45};

// Column widths while the user has stored none: size, dimensions and match
// keep the default 100 pixels (at 96 DPI, scaled by `dpi`), name and path
// share the rest of `listWidth` (the list's inner width less a vertical
// scroll bar) one to two, each at least the default.
std::array<int, 5> FittedResultColumnWidths(int listWidth, int dpi);

}  // namespace imagotwin
