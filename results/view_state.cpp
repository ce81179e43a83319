/*
 * Selection rules over a result's per-file ticked and removed flags: auto-selection picks a keeper
 * per group and ticks the rest, the manual commands set or flip ticks on the display rows, and the
 * target queries choose what an action, rename or Open Folder works on. Every function reads the
 * groups and files of the SearchResult with the flags of ResultViewState; only the select
 * functions write, and they write only to ticked, never to removed. Indices past the flag vectors
 * are skipped or read as unticked and not removed.
 */
#include "results/view_state.h"

namespace imagotwin {

std::optional<uint64_t> autoSelectKeeper(const SearchResult& result,
                                         const std::vector<GroupMember>& group,
                                         const ResultViewState& state) {
    std::optional<uint64_t> keeper;
    size_t left = 0;
    uint64_t keeperPixels = 0;
    uint64_t keeperSize = 0;
    for (const GroupMember& m : group) {
        if (m.index >= result.files.size() || state.isRemoved(m.index)) continue;
        ++left;
        const ResultFile& f = result.files[m.index];
        // Signed 32-bit sides multiplied in 64 bits; a negative side cannot
        // come from a decoder, but must not wrap into a huge pixel count.
        const int64_t px = int64_t(f.width) * int64_t(f.height);
        const uint64_t pixels = px > 0 ? uint64_t(px) : 0;
        // The first member left always becomes keeper; a later one replaces it only with strictly
        // more pixels, or equal pixels and a strictly larger size, so on a full tie the earlier
        // member stays. Example: 1920x1080 at 2 MB beats 1920x1080 at 1 MB, which beats 1280x720
        // at any size.
        if (!keeper || pixels > keeperPixels || (pixels == keeperPixels && f.size > keeperSize)) {
            keeper = m.index;
            keeperPixels = pixels;
            keeperSize = f.size;
        }
    }
    // With fewer than two members left there is nothing to choose between, and autoSelect then
    // leaves that group's ticks as they are.
    if (left < 2) return std::nullopt;
    return keeper;
}

void autoSelect(const SearchResult& result, ResultViewState& state) {
    for (const auto& group : result.groups) {
        const std::optional<uint64_t> keeper = autoSelectKeeper(result, group, state);
        if (!keeper) continue;
        for (const GroupMember& m : group) {
            if (m.index >= state.ticked.size() || state.isRemoved(m.index)) continue;
            state.ticked[m.index] = m.index == *keeper ? 0 : 1;
        }
    }
}

namespace {
template <typename F>
void forLiveRows(const std::vector<size_t>& rows, ResultViewState& state, F f) {
    // Rows past the flag vector and removed rows are skipped here, so the lambdas only touch ticks
    // of live files.
    for (size_t i : rows)
        if (i < state.ticked.size() && !state.isRemoved(i)) f(state.ticked[i]);
}
}  // namespace

void selectAll(const std::vector<size_t>& rows, ResultViewState& state) {
    forLiveRows(rows, state, [](uint8_t& t) { t = 1; });
}

void selectNone(const std::vector<size_t>& rows, ResultViewState& state) {
    forLiveRows(rows, state, [](uint8_t& t) { t = 0; });
}

void invertSelection(const std::vector<size_t>& rows, ResultViewState& state) {
    forLiveRows(rows, state, [](uint8_t& t) { t = t ? 0 : 1; });
}

void untickFirstInGroup(const DisplayRows& rows, ResultViewState& state) {
    std::optional<size_t> previousGroup;
    for (size_t r = 0; r < rows.files.size(); ++r) {
        const size_t i = rows.files[r];
        if (i >= state.ticked.size() || state.isRemoved(i)) continue;
        const size_t group = rows.groupOfRow(r);
        // The first live row of a group (previousGroup differs or is still empty) is unticked and
        // every later live row of it ticked; removed rows are skipped before previousGroup is
        // updated, so a removed first row passes the untick to the next live one.
        state.ticked[i] = previousGroup == group ? 1 : 0;
        previousGroup = group;
    }
}

std::vector<size_t> actionTargets(const std::vector<size_t>& rows, const ResultViewState& state) {
    std::vector<size_t> targets;
    for (size_t i : rows)
        if (state.isTicked(i) && !state.isRemoved(i)) targets.push_back(i);
    return targets;
}

std::optional<size_t> renameTarget(const std::vector<size_t>& rows, const ResultViewState& state) {
    for (size_t i : rows)
        if (state.isTicked(i) && !state.isRemoved(i)) return i;
    return std::nullopt;
}

std::optional<size_t> openFolderTarget(const std::vector<size_t>& rows, const ResultViewState& state) {
    // Without a ticked file, falls back to the first row that lies within the flag vectors and is
    // not removed, ticked or not.
    if (const auto ticked = renameTarget(rows, state)) return ticked;
    for (size_t i : rows)
        if (i < state.removed.size() && !state.isRemoved(i)) return i;
    return std::nullopt;
}

bool anyTicked(const ResultViewState& state) {
    // Scans every record, removed ones included.
    for (uint8_t t : state.ticked)
        if (t) return true;
    return false;
}

std::optional<size_t> firstGroupWithAllTicked(const SearchResult& result,
                                              const ResultViewState& state) {
    for (size_t g = 0; g < result.groups.size(); ++g) {
        size_t left = 0;
        size_t ticked = 0;
        for (const GroupMember& m : result.groups[g]) {
            if (state.isRemoved(m.index)) continue;
            ++left;
            if (state.isTicked(m.index)) ++ticked;
        }
        // A group whose members are all removed has left == 0 and is never reported.
        if (left > 0 && ticked == left) return g;
    }
    return std::nullopt;
}

}  // namespace imagotwin
