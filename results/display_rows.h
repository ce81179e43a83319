// What the results list shows: the file indices in display order and, per
// file record, its group number, reference flag and display similarity, plus
// the header's sort arrow and the summary counts. The list reads rows and
// never sorts or filters itself.
//
//   DisplayRows rows = BuildDisplayRows(result, state, SortMode::Size, /*reverse=*/false);
//   for (size_t row = 0; row < rows.files.size(); ++row) {
//       size_t file = rows.files[row];
//       bool blue = rows.reference[file];          // the group's reference image
//       bool bandA = rows.groupNumber[file] % 2;   // odd groups: band A
//       std::string size = formatFileSize(result.files[file].size);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/search_types.h"

namespace imagotwin {

struct ResultViewState;

// The index of the sort choice (list 202).
enum class SortMode : int {
    Groups = 0,        // delivered group order; reference first, then by similarity
    MostFiles = 1,     // groups with most listed members first
    LargestTotal = 2,  // groups with the largest listed total size first
    Size = 3,          // within a group: largest file first
    Resolution = 4,    // within a group: most pixels first
    Name = 5,          // within a group: file name, lower-cased, ascending
};
inline constexpr int kSortModeCount = 6;

// The sort arrow of the list header: a column (0 name, 1 size, 2 dimensions)
// or none (-1).
struct HeaderArrow {
    int column = -1;
    bool up = false;
    friend bool operator==(const HeaderArrow&, const HeaderArrow&) = default;
};

struct DisplayRows {
    std::vector<size_t> files;  // file indices in the order shown
    // Per file record, indexed like SearchResult::files:
    std::vector<uint32_t> groupNumber;  // 1-based in display order; 0 when not listed
    std::vector<uint8_t> reference;     // the group's first stored member, still listed
    std::vector<float> similarity;      // 100 for a reference row, else the member's
    size_t groupCount = 0;              // groups with at least one listed member
    HeaderArrow arrow;

    size_t groupOfRow(size_t row) const { return groupNumber[files[row]]; }
};

// The rows of every group with a listed (not removed) member, sorted by
// `mode`. All sorts are stable: equal keys keep the engine's order. The
// reverse flag turns the within-group order of modes 3 to 5 around (smallest,
// fewest pixels, names descending first); modes 0 to 2 have no reverse order
// and ignore it. A mode outside 0 to 5 is taken as 0.
DisplayRows BuildDisplayRows(const SearchResult& result, const ResultViewState& state,
                             SortMode mode, bool reverse);

// The rows in stored order: every group's listed members as the engine
// delivered them, groups numbered without gaps, no arrow. The command line
// acts on files in this order.
DisplayRows storedOrderRows(const SearchResult& result, const ResultViewState& state);

// Header clicks on column 0, 1 or 2 sort by name, size or resolution: the
// mode already active flips the reverse flag, another mode starts unreversed.
// Columns 3 and 4 change nothing (returns false).
struct SortChoice {
    SortMode mode = SortMode::Groups;
    bool reverse = false;
    friend bool operator==(const SortChoice&, const SortChoice&) = default;
};
bool sortForHeaderClick(int column, SortChoice& choice);

// Cell texts of the list. Sizes: "1023 B", "(size + 512) / 1024 KB" up to
// 1048575 bytes, then "%.1f MB". Dimensions "1920x1080", empty for width 0.
// Similarity "%.1f%%".
std::string formatFileSize(uint64_t size);
std::string formatDimensions(int32_t width, int32_t height);
std::string formatSimilarity(float percent);

// The sort key of mode 5: the last path component as UTF-16 with A-Z and the
// capitals of Latin-1, Greek and Cyrillic lower-cased; the same on every build.
std::u16string nameSortKey(const std::filesystem::path& path);

}  // namespace imagotwin
