// The settings and information views' tables: every control with its kind,
// text and font, and its rectangle by the layout formulas, at the smallest
// client size, a large one and at 200 % (192 DPI), where every 96-DPI pixel
// size doubles.
#include "ui/view_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace imagotwin {
namespace {

using K = ControlKind;
using F = FontRole;

// A layout formula as the tables write it: W, H the client size, k the DPI
// factor (1 at 96 DPI, 2 at 192 DPI).
using Formula = ControlBox (*)(int W, int H, int k);

// One expected control: its id, kind, string id (-1 where the control shows no text from the
// table), font role and the formula its rectangle must match.
struct Row {
    int id;
    ControlKind kind;
    int textId;
    FontRole font;
    Formula box;
};

// Width of the right-hand column: the client width less 720 scaled pixels, but never under 280
// scaled pixels. At W 994, k 1 that is max(280, 274) = 280; at W 1904 it is 1184; at W 1988, k 2
// it is max(560, 548) = 560.
int w3(int W, int k) { return std::max(280 * k, W - 720 * k); }
// Height of the ignore list: the client height less 444 scaled pixels, at least 60 scaled pixels.
// At H 641 it is 197; at H 480 the minimum applies because 480 - 444 = 36; at H 1282 with k 2 it
// is 394.
int hL(int H, int k) { return std::max(60 * k, H - 444 * k); }

// Turns four expressions into a captureless lambda over W, H and k, which converts to the Formula
// function pointer. The casts silence unused-parameter warnings in rows that use only k. The
// commas inside w3(W, k) sit in parentheses, so the macro still sees four arguments.
#define BOX(x, y, w, h) [](int W, int H, int k) { (void)W, (void)H; return ControlBox{x, y, w, h}; }

// Rows follow the view table's order, not id order, because expectTable pairs them by position.
// The right column's boxes grow with w3 and the list with hL. The two buttons sit 12 scaled pixels
// under the list, whose top is 344, so at the minimum window they are at y = 356 + 197 = 553.
const Row kSettingsRows[] = {
    {300, K::Link, 59, F::Link, BOX(60 * k, 20 * k, 100 * k, 22 * k)},
    {330, K::LinkRight, 113, F::Link, BOX(W - 220 * k, 20 * k, 160 * k, 22 * k)},
    {502, K::LinkRight, 135, F::Link, BOX(W - 310 * k, 46 * k, 250 * k, 22 * k)},
    {301, K::Label, 36, F::Title, BOX(70 * k, 55 * k, 300 * k, 40 * k)},
    {325, K::Label, 92, F::Bold, BOX(120 * k, 108 * k, 450 * k, 22 * k)},
    {326, K::ComboBox, -1, F::Normal, BOX(150 * k, 134 * k, 215 * k, 220 * k)},
    {328, K::Label, 93, F::Bold, BOX(385 * k, 108 * k, 215 * k, 22 * k)},
    {329, K::ComboBox, -1, F::Normal, BOX(385 * k, 134 * k, 215 * k, 220 * k)},
    {302, K::Label, 94, F::Bold, BOX(120 * k, 178 * k, 500 * k, 22 * k)},
    {303, K::ComboBox, -1, F::Normal, BOX(150 * k, 204 * k, 450 * k, 220 * k)},
    {315, K::Label, 95, F::Bold, BOX(120 * k, 248 * k, 500 * k, 22 * k)},
    {316, K::ComboBox, -1, F::Normal, BOX(150 * k, 274 * k, 150 * k, 220 * k)},
    {317, K::CheckBox, 97, F::Normal, BOX(150 * k, 316 * k, 450 * k, 22 * k)},
    {324, K::CheckBox, 98, F::Normal, BOX(150 * k, 342 * k, 450 * k, 22 * k)},
    {304, K::Label, 99, F::Bold, BOX(120 * k, 384 * k, 400 * k, 22 * k)},
    {305, K::NumberEdit, -1, F::Normal, BOX(150 * k, 410 * k, 70 * k, 26 * k)},
    {306, K::LabelCentred, -1, F::Normal, BOX(228 * k, 413 * k, 14 * k, 22 * k)},
    {307, K::NumberEdit, -1, F::Normal, BOX(250 * k, 410 * k, 70 * k, 26 * k)},
    {308, K::Label, 100, F::Bold, BOX(120 * k, 456 * k, 400 * k, 22 * k)},
    {309, K::CheckBox, 101, F::Normal, BOX(150 * k, 482 * k, 450 * k, 22 * k)},
    {310, K::OwnerButton, 102, F::Normal, BOX(150 * k, 516 * k, 190 * k, 32 * k)},
    {500, K::Label, 120, F::Bold, BOX(120 * k, 560 * k, 400 * k, 22 * k)},
    {501, K::ComboBox, -1, F::Normal, BOX(150 * k, 586 * k, 450 * k, 220 * k)},
    {318, K::Label, 103, F::Bold, BOX(630 * k, 108 * k, w3(W, k) + 30 * k, 22 * k)},
    {319, K::CheckBox, 104, F::Normal, BOX(660 * k, (134 + 26 * 0) * k, w3(W, k), 22 * k)},
    {320, K::CheckBox, 105, F::Normal, BOX(660 * k, (134 + 26 * 1) * k, w3(W, k), 22 * k)},
    {321, K::CheckBox, 106, F::Normal, BOX(660 * k, (134 + 26 * 2) * k, w3(W, k), 22 * k)},
    {322, K::CheckBox, 107, F::Normal, BOX(660 * k, (134 + 26 * 3) * k, w3(W, k), 22 * k)},
    {323, K::CheckBox, 108, F::Normal, BOX(660 * k, (134 + 26 * 4) * k, w3(W, k), 22 * k)},
    {327, K::CheckBox, 109, F::Normal, BOX(660 * k, 274 * k, w3(W, k), 22 * k)},
    {311, K::Label, 110, F::Bold, BOX(630 * k, 316 * k, w3(W, k) + 30 * k, 22 * k)},
    {312, K::ListView, -1, F::Normal, BOX(660 * k, 344 * k, w3(W, k), hL(H, k))},
    {313, K::OwnerButton, 111, F::Normal, BOX(660 * k, 356 * k + hL(H, k), 150 * k, 34 * k)},
    {314, K::OwnerButton, 112, F::Normal, BOX(820 * k, 356 * k + hL(H, k), 150 * k, 34 * k)},
};

// The information view is checked the same way. Control 402 is placed from the right edge, so at W
// 994 its 128-pixel square starts at x 794.
const Row kInfoRows[] = {
    {400, K::Link, 59, F::Link, BOX(60 * k, 20 * k, 100 * k, 22 * k)},
    {401, K::Label, 114, F::Title, BOX(120 * k, 120 * k, 300 * k, 40 * k)},
    {402, K::Label, -1, F::Normal, BOX(W - 200 * k, 80 * k, 128 * k, 128 * k)},
    {403, K::Label, 115, F::Product, BOX(180 * k, 170 * k, 300 * k, 30 * k)},
    {404, K::Label, -1, F::Small, BOX(180 * k, 205 * k, 300 * k, 22 * k)},
    {405, K::Label, -1, F::Small, BOX(180 * k, 230 * k, 400 * k, 22 * k)},
    {406, K::Link, 118, F::Link, BOX(180 * k, 300 * k, 400 * k, 22 * k)},
    {407, K::Link, 119, F::Link, BOX(180 * k, 330 * k, 400 * k, 22 * k)},
};

#undef BOX

// A client area at which every formula is evaluated. size holds width, height and DPI for the code
// under test, while k hands the matching factor (DPI / 96) to the table's formulas, so the two
// must agree.
struct Client {
    const char* name;
    LayoutSize size;
    int k;
};

// The client area of a 1010 x 700 window (the minimum) leaves the right
// column at its 280-pixel minimum; a small client shows the ignore list's
// 60-pixel minimum; a large one stretches both.
const Client kClients[] = {
    {"minimum window", {994, 641, 96}, 1},
    {"below the list's minimum", {994, 480, 96}, 1},
    {"large", {1904, 1001, 96}, 1},
    {"minimum window at 200 %", {1988, 1282, 192}, 2},
    {"large at 200 %", {3808, 2002, 192}, 2},
};

// Compares a view table with its expected rows in order. The size is asserted first so both spans
// can be indexed by the same i. Each row then checks id, kind, text and font, and for every client
// in kClients it compares the formula's rectangle with the one the control's layout returns.
void expectTable(std::span<const ControlSpec> table, std::span<const Row> rows) {
    ASSERT_EQ(table.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const ControlSpec& c = table[i];
        // Tags every failure in this iteration with the control id, so a mismatch names its
        // control.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(c.id, row.id);
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_EQ(c.textId, row.textId);
        EXPECT_EQ(c.font, row.font);
        // An ASSERT ends expectTable here, so a control without a layout function is never called.
        ASSERT_NE(c.layout, nullptr);
        for (const Client& client : kClients) {
            const ControlBox want = row.box(client.size.width, client.size.height, client.k);
            const ControlBox got = c.layout(client.size);
            // The message names the client and spells out the rectangle got, so a failing layout
            // shows which size and which coordinate differ.
            EXPECT_EQ(got, want) << client.name << ": got " << got.x << ", " << got.y << ", " << got.width << ", "
                                 << got.height;
        }
    }
}

TEST(SettingsViewTable, EveryControlWithItsTextFontAndLayout) { expectTable(SettingsViewControls(), kSettingsRows); }

TEST(InfoViewTable, EveryControlWithItsTextFontAndLayout) { expectTable(InfoViewControls(), kInfoRows); }

// Checks the minima directly rather than through the formulas. At 994 x 641 the list width is w3 =
// 280, and the remove button ends at y 553 + 34 = 587 ≤ 641 and at x 820 + 150 = 970 ≤ 994.
TEST(SettingsViewTable, TheColumnsMinimaApplyAtTheMinimumWindow) {
    // At the minimum window the right column keeps 280 pixels and the
    // buttons below the ignore list stay inside the client area.
    const LayoutSize client{994, 641, 96};
    const ControlSpec* list = FindControl(312);
    const ControlSpec* remove = FindControl(314);
    // Both lookups must succeed before either pointer is used.
    ASSERT_TRUE(list && remove);
    EXPECT_EQ(list->layout(client).width, 280);
    const ControlBox button = remove->layout(client);
    EXPECT_LE(button.y + button.height, client.height);
    EXPECT_LE(button.x + button.width, client.width);
}

// Collects the ids of every view. set::insert reports false in .second for an id already seen, and
// the message prints that id.
TEST(ViewTables, ControlIdsAreUniqueAcrossViews) {
    std::set<int> seen;
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls) EXPECT_TRUE(seen.insert(c.id).second) << c.id;
}

}  // namespace
}  // namespace imagotwin
