/*
 * Tests the selection logic over a SearchResult and its ResultViewState, whose ticked and removed
 * flags are indexed by file. autoSelect ticks all but one keeper per group. storedOrderRows builds
 * DisplayRows that list the live files group by group, with 1-based group numbers, and the select,
 * invert and untick commands and the target queries work on such row lists. Removed files are
 * skipped by the commands and never become targets, but their flags stay as they are.
 */
#include "results/view_state.h"

#include <gtest/gtest.h>

#include <string>

namespace imagotwin {
namespace {

// One group member's dimensions, file size, and flags before autoSelect runs.
struct Member {
    int32_t w;
    int32_t h;
    uint64_t size;
    bool removed = false;
    bool tickedBefore = false;
};

struct AutoCase {
    const char* name;
    std::vector<Member> members;  // one group, in stored order
    std::string ticked;           // expected flags afterwards, one char per member
};

TEST(AutoSelect, KeepsMostPixelsThenLargestFileThenEarliest) {
    // The keeper is the member with the most pixels, then the larger file, then the earliest;
    // every other live member is ticked. In the 64-bit case, 70000 x 70000 is 4,900,000,000, more
    // than 32 bits can hold, while 65536 x 65535 is 4,294,901,760, which just fits. The first
    // member therefore wins only if the product does not wrap.
    const AutoCase cases[] = {
        {"more pixels wins over a larger file", {{100, 100, 10}, {200, 100, 5}}, "10"},
        {"equal resolution: the smaller file is ticked", {{100, 100, 10}, {100, 100, 20}}, "10"},
        {"full tie: the second in stored order is ticked", {{100, 100, 10}, {100, 100, 10}}, "01"},
        {"full tie of three keeps the first", {{8, 8, 1}, {8, 8, 1}, {8, 8, 1}}, "011"},
        {"pixel count, not width, decides", {{400, 10, 1}, {70, 70, 1}}, "10"},
        {"pixels counted in 64 bits", {{70000, 70000, 1}, {65536, 65535, 9}}, "01"},
        {"best file recycled: re-chosen among the rest",
         {{1000, 1000, 50, true}, {100, 100, 10}, {100, 100, 20}}, "010"},
        {"removed members keep their flags",
         {{1000, 1000, 50, true, true}, {10, 10, 1, true, false}, {100, 100, 10}, {90, 90, 10}},
         "1001"},
        {"one member left: group untouched",
         {{100, 100, 10, true}, {10, 10, 1, false, true}}, "01"},
    };
    for (const AutoCase& c : cases) {
        SearchResult r;
        std::vector<GroupMember> group;
        ResultViewState state(c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i) {
            ResultFile f;
            f.width = c.members[i].w;
            f.height = c.members[i].h;
            f.size = c.members[i].size;
            r.files.push_back(f);
            group.push_back({i, i == 0 ? 100.0f : 95.0f});
            state.removed[i] = c.members[i].removed;
            state.ticked[i] = c.members[i].tickedBefore;
        }
        r.groups.push_back(group);
        // A group with fewer than two live members is left unchanged, as the last case shows: its
        // single live member stays ticked.
        autoSelect(r, state);
        std::string got;
        for (uint8_t t : state.ticked) got += t ? '1' : '0';
        EXPECT_EQ(got, c.ticked) << c.name;
    }
}

// Collects groupOfRow for every row, which gives the group number shown beside each listed file.
std::vector<size_t> groupsOfRows(const DisplayRows& rows) {
    std::vector<size_t> g;
    for (size_t r = 0; r < rows.files.size(); ++r) g.push_back(rows.groupOfRow(r));
    return g;
}

SearchResult twoGroups() {
    SearchResult r;
    r.files.resize(6);
    // Members are not stored in file order: group one holds files 0, 2 and 4, group two holds 1
    // and 3, and file 5 is in no group.
    r.groups = {{{0, 100.0f}, {2, 90.0f}, {4, 91.0f}}, {{1, 100.0f}, {3, 92.0f}}};
    return r;
}

TEST(Selection, ManualCommandsSkipRemovedFiles) {
    const SearchResult r = twoGroups();
    ResultViewState state(6);
    state.removed[2] = 1;
    state.ticked[2] = 1;
    // With file 2 removed, the rows list files 0 and 4 of group one, then files 1 and 3 of group
    // two.
    const DisplayRows rows = storedOrderRows(r, state);
    EXPECT_EQ(rows.files, (std::vector<size_t>{0, 4, 1, 3}));
    EXPECT_EQ(groupsOfRows(rows), (std::vector<size_t>{1, 1, 2, 2}));

    // selectAll ticks only the listed files, so removed file 2 keeps its earlier tick and unlisted
    // file 5 stays unticked.
    selectAll(rows.files, state);
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{1, 1, 1, 1, 1, 0}));
    state.ticked[2] = 0;
    // Inverting over files 0, 2 and 1 flips files 0 and 1 to unticked and skips removed file 2.
    invertSelection({0, 2, 1}, state);
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{0, 0, 0, 1, 1, 0})) << "removed file 2 untouched";
    selectNone(rows.files, state);
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));

    // Display order sorted so that file 4 comes first in group 1.
    DisplayRows sorted;
    sorted.files = {4, 2, 0, 3, 1};
    // groupNumber is indexed by file, so it has six entries for five rows, with 0 for file 5,
    // which belongs to no group.
    sorted.groupNumber = {1, 2, 1, 2, 1, 0};
    // Every live listed file is ticked except the first of each group in display order. File 4 in
    // group one and file 3 in group two stay unticked, and removed file 2 stays unticked, which
    // leaves files 0 and 1 ticked.
    untickFirstInGroup(sorted, state);
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0}));
}

TEST(Selection, StoredOrderRowsNumberTheListedGroupsWithoutGaps) {
    SearchResult r;
    r.files.resize(7);
    r.groups = {{{0, 100.0f}, {2, 90.0f}}, {{1, 100.0f}, {3, 92.0f}}, {{4, 100.0f}, {5, 95.0f}, {6, 94.0f}}};
    struct Case {
        const char* name;
        std::vector<uint8_t> removed;
        std::vector<size_t> files, groupOfRow;
    };
    // A group with one live member is still listed. A group with none disappears and later groups
    // move up, so the numbers stay 1, 2, 3 without gaps.
    const Case cases[] = {
        {"nothing removed", {0, 0, 0, 0, 0, 0, 0}, {0, 2, 1, 3, 4, 5, 6}, {1, 1, 2, 2, 3, 3, 3}},
        {"one member left is still listed", {1, 0, 0, 0, 0, 0, 0}, {2, 1, 3, 4, 5, 6}, {1, 2, 2, 3, 3, 3}},
        {"the middle group gone", {0, 1, 0, 1, 0, 0, 0}, {0, 2, 4, 5, 6}, {1, 1, 2, 2, 2}},
        {"the first group gone", {1, 0, 1, 0, 0, 1, 0}, {1, 3, 4, 6}, {1, 1, 2, 2}},
        {"only the last group left", {1, 1, 1, 1, 0, 0, 0}, {4, 5, 6}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        ResultViewState state(7);
        state.removed = c.removed;
        const DisplayRows rows = storedOrderRows(r, state);
        EXPECT_EQ(rows.files, c.files) << c.name;
        EXPECT_EQ(groupsOfRows(rows), c.groupOfRow) << c.name;
    }
}

TEST(Selection, TargetsAndTheAllCopiesCheck) {
    const SearchResult r = twoGroups();
    struct Case {
        const char* name;
        std::vector<uint8_t> ticked, removed;
        std::vector<size_t> targets;
        std::optional<size_t> allTickedGroup;
    };
    // actionTargets keeps the ticked live files in the given display order.
    // firstGroupWithAllTicked returns the index of the first group whose live members are all
    // ticked. In the fifth case files 0 and 4 are removed, so the single live member, file 2,
    // being ticked is enough for group 0 to qualify.
    const Case cases[] = {
        {"nothing ticked", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {}, std::nullopt},
        {"a keeper in each group", {0, 0, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0}, {2, 4, 3}, std::nullopt},
        {"second group fully ticked", {0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 1, 3}, 1},
        {"every member left ticked", {0, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 0, 0}, {2, 4}, 0},
        {"one ticked member left counts", {0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {2}, 0},
        {"removed ticked files are no targets", {1, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        ResultViewState state(6);
        state.ticked = c.ticked;
        state.removed = c.removed;
        EXPECT_EQ(actionTargets({0, 2, 4, 1, 3, 5}, state), c.targets) << c.name;
        EXPECT_EQ(firstGroupWithAllTicked(r, state), c.allTickedGroup) << c.name;
    }
}

TEST(Selection, RenameAndOpenFolderTargetsAndGreying) {
    struct Case {
        const char* name;
        std::vector<uint8_t> ticked, removed;
        std::optional<size_t> rename, openFolder;
        bool anyTicked;
    };
    // Display order 3, 1, 0, 2.
    const Case cases[] = {
        {"first ticked in display order", {1, 1, 0, 0}, {0, 0, 0, 0}, 1, 1, true},
        {"nothing ticked: open the first listed file", {0, 0, 0, 0}, {0, 0, 0, 0}, std::nullopt, 3, false},
        {"removed ticked files are skipped but still count for greying",
         {0, 1, 0, 0}, {0, 1, 0, 1}, std::nullopt, 0, true},
        {"everything removed", {0, 0, 0, 0}, {1, 1, 1, 1}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ResultViewState state(4);
        state.ticked = c.ticked;
        state.removed = c.removed;
        // Rows list files in the order 3, 1, 0, 2. renameTarget is the first ticked live file in
        // that order. openFolderTarget falls back to the first live listed file when none is
        // ticked. anyTicked reads the ticked flags alone, so a removed ticked file still counts.
        const std::vector<size_t> rows{3, 1, 0, 2};
        EXPECT_EQ(renameTarget(rows, state), c.rename) << c.name;
        EXPECT_EQ(openFolderTarget(rows, state), c.openFolder) << c.name;
        EXPECT_EQ(anyTicked(state), c.anyTicked) << c.name;
    }
}

}  // namespace
}  // namespace imagotwin
