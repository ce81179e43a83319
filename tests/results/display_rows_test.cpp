/*
 * Checks BuildDisplayRows and its helpers. They turn a SearchResult, made of files and groups of
 * {file, similarity} pairs, together with a ResultViewState of removed and ticked flags, into the
 * rows of a result list. A DisplayRows carries the file order, per-file group numbers, reference
 * flags, display similarities, a header arrow and a group count. Further tests cover
 * storedOrderRows, untickFirstInGroup, sortForHeaderClick and the helpers for cell texts and name
 * sort keys.
 */
#include "results/display_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "results/view_state.h"

namespace imagotwin {
namespace {

// Three groups whose orders differ in every mode:
//   group 1: files 0, 2          2 members, 600 bytes
//   group 2: files 1, 3, 4, 5    4 members, 240 bytes
//   group 3: files 6, 7          2 members, 910 bytes
SearchResult fixture() {
    struct F {
        const char* path;
        uint64_t size;
        int32_t w, h;
    };
    const F files[] = {
        {"p/b.jpg", 300, 100, 100}, {"p/Z.png", 50, 10, 10},  {"q/a.jpg", 300, 200, 100},
        {"zzz/c.jpg", 100, 100, 100}, {"p/y.png", 70, 20, 20}, {"p/x.png", 20, 5, 5},
        {"p/B2.gif", 900, 1, 1},      {"p/a2.gif", 10, 30, 30},
    };
    SearchResult r;
    for (const F& f : files) {
        ResultFile rf;
        rf.path = f.path;
        rf.size = f.size;
        rf.width = f.w;
        rf.height = f.h;
        r.files.push_back(rf);
    }
    // The first pair of each group has similarity 100, and the tests show it as that group's
    // reference.
    r.groups = {{{0, 100.0f}, {2, 91.0f}},
                {{1, 100.0f}, {3, 90.0f}, {4, 96.0f}, {5, 97.0f}},
                {{6, 100.0f}, {7, 92.0f}}};
    return r;
}

// "0,2|1,5,4,3": the rows, with "|" where the group number changes.
std::string layout(const DisplayRows& rows) {
    std::string s;
    for (size_t r = 0; r < rows.files.size(); ++r) {
        if (r > 0) s += rows.groupOfRow(r) == rows.groupOfRow(r - 1) ? "," : "|";
        s += std::to_string(rows.files[r]);
    }
    return s;
}

// Lists the indices of files whose reference flag is set, separated by commas.
std::string references(const DisplayRows& rows) {
    std::string s;
    for (size_t i = 0; i < rows.reference.size(); ++i)
        if (rows.reference[i]) s += (s.empty() ? "" : ",") + std::to_string(i);
    return s;
}

// Size orders group 2 (sizes 50, 100, 70 and 20) as 3, 4, 1, 5, and the equal sizes of files 0 and
// 2 keep their order. Group totals are 600, 240 and 910. Name uses the lower-cased last path
// component, so group 2 becomes c, x, y, z: 3, 5, 4, 1. The arrow holds a column (0 name, 1 size,
// 2 resolution) and a flag; the flag is false for size largest-first and true for name, when
// neither is reversed. Removing a group's reference leaves that group with no reference flag.
TEST(DisplayRows, EveryModeAndDirectionAfterRemovals) {
    struct Case {
        const char* name;
        SortMode mode;
        bool reverse;
        std::vector<size_t> removed;
        std::string rows;
        std::string refs;
        HeaderArrow arrow;
    };
    const Case cases[] = {
        {"groups: reference first, then by similarity", SortMode::Groups, false, {}, "0,2|1,5,4,3|6,7", "0,1,6", {}},
        {"groups ignore the reverse flag", SortMode::Groups, true, {}, "0,2|1,5,4,3|6,7", "0,1,6", {}},
        {"most files first, ties in delivered order", SortMode::MostFiles, false, {}, "1,5,4,3|0,2|6,7", "0,1,6", {}},
        {"largest total size first", SortMode::LargestTotal, false, {}, "6,7|0,2|1,5,4,3", "0,1,6", {}},
        {"size: largest first, equal sizes stay", SortMode::Size, false, {}, "0,2|3,4,1,5|6,7", "0,1,6", {1, false}},
        {"size reversed: smallest first", SortMode::Size, true, {}, "0,2|5,1,4,3|7,6", "0,1,6", {1, true}},
        {"resolution: most pixels first", SortMode::Resolution, false, {}, "2,0|3,4,1,5|7,6", "0,1,6", {2, false}},
        {"resolution reversed", SortMode::Resolution, true, {}, "0,2|5,1,4,3|6,7", "0,1,6", {2, true}},
        {"name: last component, lower-cased", SortMode::Name, false, {}, "2,0|3,5,4,1|7,6", "0,1,6", {0, true}},
        {"name reversed", SortMode::Name, true, {}, "0,2|1,4,5,3|6,7", "0,1,6", {0, false}},
        {"reference recycled: no blue row, by similarity", SortMode::Groups, false, {1}, "0,2|5,4,3|6,7", "0,6", {}},
        {"a group with nothing left takes no number", SortMode::Groups, false, {0, 2}, "1,5,4,3|6,7", "1,6", {}},
        {"a group reduced to one file stays listed", SortMode::Groups, false, {7}, "0,2|1,5,4,3|6", "0,1,6", {}},
        {"counts only listed members", SortMode::MostFiles, false, {2}, "1,5,4,3|6,7|0", "0,1,6", {}},
        {"totals only listed members", SortMode::LargestTotal, false, {6}, "0,2|1,5,4,3|7", "0,1", {}},
        {"everything removed", SortMode::Size, false, {0, 1, 2, 3, 4, 5, 6, 7}, "", "", {1, false}},
        {"unknown mode is mode 0", SortMode(9), true, {}, "0,2|1,5,4,3|6,7", "0,1,6", {}},
    };
    const SearchResult r = fixture();
    for (const Case& c : cases) {
        // The state is sized by file count; nothing starts removed.
        ResultViewState state(r.files.size());
        for (size_t i : c.removed) state.removed[i] = 1;
        const DisplayRows rows = BuildDisplayRows(r, state, c.mode, c.reverse);
        EXPECT_EQ(layout(rows), c.rows) << c.name;
        EXPECT_EQ(references(rows), c.refs) << c.name;
        EXPECT_EQ(rows.arrow, c.arrow) << c.name;
        // groupCount must equal the highest group number shown, so groups left empty are not
        // counted.
        size_t groups = 0;
        for (size_t row = 0; row < rows.files.size(); ++row) groups = std::max(groups, rows.groupOfRow(row));
        EXPECT_EQ(rows.groupCount, groups) << c.name;
        // Removed files get group number 0.
        for (size_t i : c.removed) EXPECT_EQ(rows.groupNumber[i], 0u) << c.name << ", file " << i;
    }
}

TEST(DisplayRows, DisplaySimilarityIsHundredOnlyForAListedReference) {
    const SearchResult r = fixture();
    ResultViewState state(r.files.size());
    DisplayRows rows = BuildDisplayRows(r, state, SortMode::Size, false);
    // The reference keeps 100 and member 3 keeps 90; group numbers count from 1.
    EXPECT_EQ(rows.similarity[1], 100.0f);
    EXPECT_EQ(rows.similarity[3], 90.0f);
    EXPECT_EQ(rows.groupNumber[3], 2u);

    state.removed[1] = 1;
    rows = BuildDisplayRows(r, state, SortMode::Groups, false);
    // After file 1 is removed, file 5 keeps its 97 and is not promoted to reference, while the
    // removed file shows 0.
    EXPECT_EQ(rows.similarity[5], 97.0f) << "the best copy left is no reference";
    EXPECT_EQ(rows.similarity[1], 0.0f);
    EXPECT_EQ(rows.reference[5], 0);
}

TEST(DisplayRows, StoredOrderKeepsTheEngineOrder) {
    const SearchResult r = fixture();
    ResultViewState state(r.files.size());
    state.removed[0] = 1;
    // Rows follow the order the groups list their members, with no sorting and an empty arrow;
    // removed file 0 leaves group 1 with only file 2.
    const DisplayRows rows = storedOrderRows(r, state);
    EXPECT_EQ(layout(rows), "2|1,3,4,5|6,7");
    EXPECT_EQ(references(rows), "1,6");
    EXPECT_EQ(rows.arrow, HeaderArrow{});
}

TEST(DisplayRows, FirstFileInGroupFollowsTheDisplayOrder) {
    const SearchResult r = fixture();
    ResultViewState state(r.files.size());
    state.removed[7] = 1;
    state.ticked[7] = 1;
    // Every listed member except the first displayed row of its group ends up ticked: 0, 3 and 6
    // stay unticked. Removed file 7 keeps the tick it already had.
    untickFirstInGroup(BuildDisplayRows(r, state, SortMode::Size, false), state);
    // Group 2 sorted by size starts with file 3, not with its reference 1.
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{0, 1, 1, 0, 1, 1, 0, 1}));
}

TEST(DisplayRows, HeaderClicksFlipOrSelectTheMode) {
    struct Case {
        const char* name;
        SortChoice before;
        int column;
        bool handled;
        SortChoice after;
    };
    const Case cases[] = {
        {"size from groups", {SortMode::Groups, false}, 1, true, {SortMode::Size, false}},
        {"size again flips", {SortMode::Size, false}, 1, true, {SortMode::Size, true}},
        {"size a third time flips back", {SortMode::Size, true}, 1, true, {SortMode::Size, false}},
        {"name clears the reverse flag", {SortMode::Size, true}, 0, true, {SortMode::Name, false}},
        {"resolution", {SortMode::MostFiles, false}, 2, true, {SortMode::Resolution, false}},
        {"match column does nothing", {SortMode::Size, true}, 3, false, {SortMode::Size, true}},
        {"file column does nothing", {SortMode::Name, false}, 4, false, {SortMode::Name, false}},
    };
    // Column 0 is name, 1 is size and 2 is resolution. Clicking the current column flips the
    // reverse flag; a new column resets it to false. Columns 3 and 4 report false and leave the
    // choice as it was.
    for (const Case& c : cases) {
        SortChoice choice = c.before;
        EXPECT_EQ(sortForHeaderClick(c.column, choice), c.handled) << c.name;
        EXPECT_EQ(choice, c.after) << c.name;
    }
}

TEST(DisplayRows, CellTexts) {
    // Below 1024 the size is shown in bytes. KB is rounded to a whole number, so 1535 gives 1 and
    // 1536 gives 2, and it is used up to 1048575. MB is shown with one decimal, so 5000000000 /
    // 1048576 ≈ 4768.37 shows as 4768.4.
    const std::pair<uint64_t, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1 KB"},          {1535, "1 KB"},
        {1536, "2 KB"},      {1048575, "1024 KB"},   {1048576, "1.0 MB"},     {1572864, "1.5 MB"},
        {5000000000ull, "4768.4 MB"},
    };
    for (const auto& [size, text] : sizes) EXPECT_EQ(formatFileSize(size), text) << size;
    EXPECT_EQ(formatDimensions(1920, 1080), "1920x1080");
    // A zero width gives an empty cell rather than "0x1080".
    EXPECT_EQ(formatDimensions(0, 1080), "");
    EXPECT_EQ(formatSimilarity(100.0f), "100.0%");
    EXPECT_EQ(formatSimilarity(81.25f), "81.2%");
}

TEST(DisplayRows, NameKeyLowersLettersOfEveryBuild) {
    // The key is the last path component as UTF-16, lower-cased for Latin-1 and Cyrillic letters
    // alike.
    EXPECT_EQ(nameSortKey(u8"Dir/ABC.JPG"), u"abc.jpg");
    EXPECT_EQ(nameSortKey(u8"\u00c9t\u00e9.png"), u"\u00e9t\u00e9.png");   // Été
    EXPECT_EQ(nameSortKey(u8"\u041c\u0418\u0420.png"), u"\u043c\u0438\u0440.png");  // МИР
    EXPECT_EQ(nameSortKey(u8"\u00d7.png"), u"\u00d7.png") << "the multiplication sign has no lower case";
}

}  // namespace
}  // namespace imagotwin
