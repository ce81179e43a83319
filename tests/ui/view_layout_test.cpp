// The control tables' rectangles against the layout tables of the views,
// written out by hand for the smallest client area of the smallest window
// (1010 x 700 gives about 994 x 661) and a full-HD client area. At 192 DPI
// every size is twice its 96 DPI value, so a formula that forgets to scale
// one of its constants shows here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "ui/view_table.h"

namespace imagotwin {
namespace {

struct Expected {
    int id;
    ControlBox small;  // client 994 x 661 at 96 DPI
    ControlBox large;  // client 1904 x 1041 at 96 DPI
};

constexpr LayoutSize kSmall{994, 661, 96};
constexpr LayoutSize kLarge{1904, 1041, 96};

ControlBox twice(const ControlBox& b) { return {2 * b.x, 2 * b.y, 2 * b.width, 2 * b.height}; }

std::span<const ControlSpec> tableOf(ViewId view) {
    for (const ViewTable& t : AllViewTables())
        if (t.view == view) return t.controls;
    return {};
}

// Every listed control is in the view's table with the listed rectangles at
// both sizes and both DPIs; the table has no control the list lacks except
// `unlisted` (those the layout leaves to the implementer).
void expectLayout(ViewId view, const std::vector<Expected>& expected, std::set<int> unlisted = {}) {
    const auto table = tableOf(view);
    std::map<int, const ControlSpec*> byId;
    for (const ControlSpec& c : table) byId[c.id] = &c;
    for (const Expected& e : expected) {
        SCOPED_TRACE("control " + std::to_string(e.id));
        auto it = byId.find(e.id);
        ASSERT_NE(it, byId.end()) << "missing from the view's table";
        ASSERT_NE(it->second->layout, nullptr);
        const LayoutFunction layout = it->second->layout;
        EXPECT_EQ(layout(kSmall), e.small) << "small, 96 DPI";
        EXPECT_EQ(layout(kLarge), e.large) << "large, 96 DPI";
        EXPECT_EQ(layout({2 * kSmall.width, 2 * kSmall.height, 192}), twice(e.small)) << "small, 192 DPI";
        EXPECT_EQ(layout({2 * kLarge.width, 2 * kLarge.height, 192}), twice(e.large)) << "large, 192 DPI";
        byId.erase(it);
    }
    for (const auto& [id, control] : byId) EXPECT_TRUE(unlisted.count(id)) << "control " << id << " has no expected rectangle";
}

// The views whose table is still empty are built elsewhere; their layout is
// checked as soon as their table arrives.
#define SKIP_WHILE_EMPTY(view) \
    if (tableOf(view).empty()) GTEST_SKIP() << "the view's control table is not filled in yet"

TEST(ViewLayout, StartView) {
    expectLayout(ViewId::Start, {
        {100, {0, 32, 994, 36}, {0, 32, 1904, 36}},
        {101, {0, 86, 994, 20}, {0, 86, 1904, 20}},
        {102, {397, 108, 200, 22}, {852, 108, 200, 22}},
        {103, {60, 150, 874, 276}, {60, 150, 1784, 656}},
        {104, {764, 434, 170, 22}, {1674, 814, 170, 22}},
        {105, {60, 456, 200, 22}, {60, 836, 200, 22}},
        {106, {80, 486, 380, 22}, {80, 866, 380, 22}},
        {107, {80, 508, 380, 22}, {80, 888, 380, 22}},
        {108, {100, 538, 130, 22}, {100, 918, 130, 22}},
        {109, {235, 532, 230, 32}, {235, 912, 230, 32}},
        {110, {475, 538, 60, 22}, {475, 918, 60, 22}},
        {111, {80, 568, 300, 22}, {80, 948, 300, 22}},
        {112, {60, 621, 160, 22}, {60, 1001, 160, 22}},
        {113, {719, 581, 215, 46}, {1629, 961, 215, 46}},
        {115, {330, 561, 364, 20}, {330, 941, 1274, 20}},
        {114, {330, 585, 364, 20}, {330, 965, 1274, 20}},
    });
}

TEST(ViewLayout, StartViewListAndStatusKeepTheirMinimumSizes) {
    // Smaller than any window can get; reached only through the max() terms.
    const LayoutSize tiny{700, 420, 96};
    const struct {
        int id;
        ControlBox box;
    } cases[] = {
        {103, {60, 150, 580, 60}},   // height max(60, H - 385)
        {104, {470, 218, 170, 22}},  // below the 60 pixel list
        {115, {330, 320, 100, 20}},  // width max(100, W - 630)
        {114, {330, 344, 100, 20}},
    };
    for (const auto& c : cases) {
        const ControlSpec* control = FindControl(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->layout(tiny), c.box) << "control " << c.id;
    }
}

TEST(ViewLayout, ResultsView) {
    SKIP_WHILE_EMPTY(ViewId::Results);
    expectLayout(ViewId::Results,
                 {
                     {200, {20, 12, 90, 30}, {20, 12, 90, 30}},
                     {201, {634, 18, 120, 22}, {1544, 18, 120, 22}},
                     {202, {759, 14, 215, 220}, {1669, 14, 215, 220}},
                     {203, {20, 54, 954, 547}, {20, 54, 1864, 927}},
                     {209, {20, 621, 954, 22}, {20, 1001, 1864, 22}},
                 },
                 {204, 205, 206, 207, 208});
}

TEST(ViewLayout, SettingsView) {
    SKIP_WHILE_EMPTY(ViewId::Settings);
    // Small: w3 = max(280, W - 720) = 280, hL = max(60, H - 444) = 217.
    // Large: w3 = 1184, hL = 597.
    expectLayout(ViewId::Settings, {
        {300, {60, 20, 100, 22}, {60, 20, 100, 22}},
        {330, {774, 20, 160, 22}, {1684, 20, 160, 22}},
        {502, {684, 46, 250, 22}, {1594, 46, 250, 22}},
        {301, {70, 55, 300, 40}, {70, 55, 300, 40}},
        {325, {120, 108, 450, 22}, {120, 108, 450, 22}},
        {326, {150, 134, 215, 220}, {150, 134, 215, 220}},
        {328, {385, 108, 215, 22}, {385, 108, 215, 22}},
        {329, {385, 134, 215, 220}, {385, 134, 215, 220}},
        {302, {120, 178, 500, 22}, {120, 178, 500, 22}},
        {303, {150, 204, 450, 220}, {150, 204, 450, 220}},
        {315, {120, 248, 500, 22}, {120, 248, 500, 22}},
        {316, {150, 274, 150, 220}, {150, 274, 150, 220}},
        {317, {150, 316, 450, 22}, {150, 316, 450, 22}},
        {324, {150, 342, 450, 22}, {150, 342, 450, 22}},
        {304, {120, 384, 400, 22}, {120, 384, 400, 22}},
        {305, {150, 410, 70, 26}, {150, 410, 70, 26}},
        {306, {228, 413, 14, 22}, {228, 413, 14, 22}},
        {307, {250, 410, 70, 26}, {250, 410, 70, 26}},
        {308, {120, 456, 400, 22}, {120, 456, 400, 22}},
        {309, {150, 482, 450, 22}, {150, 482, 450, 22}},
        {310, {150, 516, 190, 32}, {150, 516, 190, 32}},
        {500, {120, 560, 400, 22}, {120, 560, 400, 22}},
        {501, {150, 586, 450, 220}, {150, 586, 450, 220}},
        {318, {630, 108, 310, 22}, {630, 108, 1214, 22}},
        {319, {660, 134, 280, 22}, {660, 134, 1184, 22}},
        {320, {660, 160, 280, 22}, {660, 160, 1184, 22}},
        {321, {660, 186, 280, 22}, {660, 186, 1184, 22}},
        {322, {660, 212, 280, 22}, {660, 212, 1184, 22}},
        {323, {660, 238, 280, 22}, {660, 238, 1184, 22}},
        {327, {660, 274, 280, 22}, {660, 274, 1184, 22}},
        {311, {630, 316, 310, 22}, {630, 316, 1214, 22}},
        {312, {660, 344, 280, 217}, {660, 344, 1184, 597}},
        {313, {660, 573, 150, 34}, {660, 953, 150, 34}},
        {314, {820, 573, 150, 34}, {820, 953, 150, 34}},
    });
}

TEST(ViewLayout, InformationView) {
    SKIP_WHILE_EMPTY(ViewId::Info);
    expectLayout(ViewId::Info, {
        {400, {60, 20, 100, 22}, {60, 20, 100, 22}},
        {401, {120, 120, 300, 40}, {120, 120, 300, 40}},
        {402, {794, 80, 128, 128}, {1704, 80, 128, 128}},
        {403, {180, 170, 300, 30}, {180, 170, 300, 30}},
        {404, {180, 205, 300, 22}, {180, 205, 300, 22}},
        {405, {180, 230, 400, 22}, {180, 230, 400, 22}},
        {406, {180, 300, 400, 22}, {180, 300, 400, 22}},
        {407, {180, 330, 400, 22}, {180, 330, 400, 22}},
    });
}

TEST(ViewTables, EveryControlIdIsUniqueAcrossTheViews) {
    std::set<int> seen;
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls) EXPECT_TRUE(seen.insert(c.id).second) << "id " << c.id << " twice";
}

}  // namespace
}  // namespace imagotwin
