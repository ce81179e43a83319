// The per-file state of a shown result (ticked, removed) and the selection
// rules on it. Plain functions over the result and the state, so the results
// list and the command line share them.
//
// "Display rows" are file indices in the order the results list shows them
// (results/display_rows.h builds them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/search_types.h"
#include "results/display_rows.h"

namespace imagotwin {

// One entry per file record of the result, indexed like SearchResult::files.
// `removed` marks files that were recycled, moved or deleted by this program or
// taken off the list; it is never cleared.
struct ResultViewState {
    std::vector<uint8_t> ticked;
    std::vector<uint8_t> removed;

    ResultViewState() = default;
    explicit ResultViewState(size_t fileCount) : ticked(fileCount, 0), removed(fileCount, 0) {}

    bool isTicked(size_t i) const { return i < ticked.size() && ticked[i] != 0; }
    bool isRemoved(size_t i) const { return i < removed.size() && removed[i] != 0; }
};

// Per group with at least two members left: the keeper (most pixels, then the
// largest file, the earlier member on a full tie) is unticked and every other
// remaining member ticked. Removed members keep their flags.
void autoSelect(const SearchResult& result, ResultViewState& state);

// The keeper of one group among its members that are not removed, or nothing
// when fewer than two are left.
std::optional<uint64_t> autoSelectKeeper(const SearchResult& result,
                                         const std::vector<GroupMember>& group,
                                         const ResultViewState& state);

// The four manual commands over the display rows; removed files are skipped.
void selectAll(const std::vector<size_t>& displayRows, ResultViewState& state);
void selectNone(const std::vector<size_t>& displayRows, ResultViewState& state);
void invertSelection(const std::vector<size_t>& displayRows, ResultViewState& state);
// Unticks the first row of each group in display order and ticks the rest.
void untickFirstInGroup(const DisplayRows& rows, ResultViewState& state);

// The files a destructive action works on: ticked, not removed, in display order.
std::vector<size_t> actionTargets(const std::vector<size_t>& displayRows,
                                  const ResultViewState& state);

// Rename: the first file in display order that is ticked and not removed.
std::optional<size_t> renameTarget(const std::vector<size_t>& displayRows, const ResultViewState& state);
// Open Folder: the same file, or when none is ticked the first listed one.
std::optional<size_t> openFolderTarget(const std::vector<size_t>& displayRows, const ResultViewState& state);
// Whether any file record is ticked; files taken off the list keep their
// tick and count. The list's file actions are greyed out without one.
bool anyTicked(const ResultViewState& state);

// The first group (stored order) in which every member that is left is ticked,
// so acting on the ticked files would leave no copy. A group of which only one
// ticked member is left counts too.
std::optional<size_t> firstGroupWithAllTicked(const SearchResult& result,
                                              const ResultViewState& state);

}  // namespace imagotwin
