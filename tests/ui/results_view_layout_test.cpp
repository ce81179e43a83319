/*
 * Checks the results-view layout table, where each ControlSpec turns a client size and DPI into a
 * box. The tests pin the fixed controls to exact boxes at one size. They check, at three sizes,
 * that the command buttons fit in one row between Back and the sort label. They also check how
 * FittedResultColumnWidths shares the list width among the five columns.
 */
#include <gtest/gtest.h>

#include "ui/results_view_ids.h"
#include "ui/view_table.h"

namespace imagotwin {
namespace {

// Searches the table by id. A missing id records a failure and returns an empty box, so the
// calling test keeps running.
ControlBox boxOf(int id, const LayoutSize& size) {
    for (const ControlSpec& c : ResultsViewControls())
        if (c.id == id) return c.layout(size);
    ADD_FAILURE() << "no control " << id;
    return {};
}

TEST(ResultsViewLayout, FixedControlsFollowTheirFormulas) {
    const LayoutSize s{1094, 741, 96};
    struct Case {
        int id;
        ControlBox box;
    };
    const Case cases[] = {
        {kResultsBackId, {20, 12, 90, 30}},
        {kSortLabelId, {734, 18, 120, 22}},
        {kSortComboId, {859, 14, 215, 220}},
        {kResultsListControlId, {20, 54, 1054, 627}},
        {kResultsSummaryId, {20, 701, 1054, 22}},
    };
    for (const Case& c : cases) EXPECT_EQ(boxOf(c.id, s), c.box) << c.id;
    // A short client cannot shrink the list below 60 pixels high.
    EXPECT_EQ(boxOf(kResultsListControlId, LayoutSize{800, 150, 96}).height, 60) << "at least 60 high";
}

// The comparisons are strict, so boxes that only share an edge do not count as overlapping.
bool overlap(const ControlBox& a, const ControlBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(ResultsViewLayout, CommandButtonsFitBetweenBackAndTheSortChoice) {
    // The smallest client the minimum window allows, a common one, and the
    // common one at 150 %.
    const LayoutSize sizes[] = {{994, 661, 96}, {1094, 741, 96}, {1641, 1112, 144}};
    for (const LayoutSize& s : sizes) {
        const ControlBox back = boxOf(kResultsBackId, s);
        const ControlBox label = boxOf(kSortLabelId, s);
        const ControlBox list = boxOf(kResultsListControlId, s);
        ControlBox previous = back;
        // Assumes the command button ids run without gaps from kAutoSelectId to kExportButtonId.
        // Each box must start at least one pixel right of the previous one.
        for (int id = kAutoSelectId; id <= kExportButtonId; ++id) {
            const ControlBox b = boxOf(id, s);
            EXPECT_GT(b.x, previous.x + previous.width) << id << " at width " << s.width;
            EXPECT_LT(b.x + b.width, label.x) << id << " at width " << s.width;
            EXPECT_FALSE(overlap(b, list)) << id;
            EXPECT_EQ(b.y, back.y);
            EXPECT_EQ(b.height, back.height);
            EXPECT_GE(b.width, s.S(90)) << id << " at width " << s.width;
            previous = b;
        }
    }
}

// Without widths of the user's, the columns fill the list: size, dimensions
// and match keep the default, name and path share the rest one to two.
TEST(ResultsViewLayout, FittedColumnsFillTheListWidth) {
    const struct {
        const char* name;
        int listWidth, dpi;
        std::array<int, 5> widths;
    } cases[] = {
        {"the default window's list", 1033, 96, {244, 100, 100, 100, 489}},
        {"a wide window", 1900, 96, {533, 100, 100, 100, 1067}},
        {"150 %", 1550, 144, {366, 150, 150, 150, 734}},
        {"too narrow to share: the default each", 450, 96, {100, 100, 100, 100, 100}},
        {"before the first layout", 0, 96, {100, 100, 100, 100, 100}},
    };
    // First row as an example: 1033 minus three defaults of 100 leaves 733, split one to two as
    // 244 and 489. The 150 % row does the same with 150s: 1100 becomes 366 and 734.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<int, 5> w = FittedResultColumnWidths(c.listWidth, c.dpi);
        EXPECT_EQ(w, c.widths);
        // The sum is checked only for lists at least six default widths wide, since narrower lists
        // keep the defaults and need not fill.
        if (c.listWidth >= 6 * LayoutSize{0, 0, c.dpi}.S(100)) {
            EXPECT_EQ(w[0] + w[1] + w[2] + w[3] + w[4], c.listWidth) << "no pixel left over, none too many";
        }
    }
}

}  // namespace
}  // namespace imagotwin
