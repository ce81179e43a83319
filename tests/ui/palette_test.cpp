/*
 * Pins the exact colours of the light and dark palettes role by role. It also pins the rules that
 * resolve the theme, choose a text role for a control id and fill owner-drawn buttons. Each table
 * row holds exact RGB values, so changing a colour in the palette means changing the matching row
 * here.
 */
#include "ui/palette.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

TEST(Palette, BothPalettesRoleByRole) {
    const struct {
        ThemeColourRole role;
        Rgb light, dark;
    } cases[] = {
        {kColourWindow, {243, 243, 243}, {37, 48, 64}},
        {kColourText, {20, 20, 20}, {255, 255, 255}},
        {kColourAccent, {46, 125, 0}, {124, 252, 0}},
        {kColourButtonFrame, {90, 90, 90}, {255, 255, 255}},
        {kColourResultsBack, {255, 255, 255}, {28, 37, 50}},
        {kColourResultsText, {0, 0, 0}, {235, 235, 235}},
        {kColourBandA, {228, 241, 252}, {44, 60, 84}},
        {kColourBandB, {255, 255, 255}, {33, 44, 59}},
        {kColourReference, {0, 70, 190}, {125, 190, 255}},
        {kColourEditBack, {255, 255, 255}, {52, 64, 82}},
        {kColourEditText, {0, 0, 0}, {255, 255, 255}},
        {kColourLink, {0, 95, 184}, {100, 180, 255}},
    };
    // The dark flag is checked apart from the colours, since code can branch on it without reading
    // any role.
    EXPECT_FALSE(LightPalette().dark);
    EXPECT_TRUE(DarkPalette().dark);
    for (const auto& c : cases) {
        EXPECT_EQ(LightPalette().colour(c.role), c.light) << "role " << c.role;
        EXPECT_EQ(DarkPalette().colour(c.role), c.dark) << "role " << c.role;
    }
}

// Setting 0 follows Windows: only a stored 0 for AppsUseLightTheme gives dark, and a missing or
// any other non-zero value gives light. Settings 1 and 2 ignore the Windows value.
TEST(ResolveDarkTheme, SettingThenWindowsValue) {
    const struct {
        const char* name;
        int setting;
        std::optional<uint32_t> appsUseLightTheme;
        bool dark;
    } cases[] = {
        {"system, value missing: light", 0, std::nullopt, false},
        {"system, apps use light", 0, 1u, false},
        {"system, apps use dark", 0, 0u, true},
        {"system, unusual non-zero value", 0, 7u, false},
        {"light whatever Windows says", 1, 0u, false},
        {"dark whatever Windows says", 2, 1u, true},
        {"dark without the value", 2, std::nullopt, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveDarkTheme(c.setting, c.appsUseLightTheme), c.dark) << c.name;
}

TEST(TextRoleForControl, LinksHeadingsAndTheRest) {
    // Ids are grouped by the role they must get, and the third line samples ids that get plain
    // text.
    for (int id : {102, 104, 112, 300, 330, 400, 406, 407, 502}) EXPECT_EQ(TextRoleForControl(id), kColourLink) << id;
    for (int id : {105, 301, 401}) EXPECT_EQ(TextRoleForControl(id), kColourAccent) << id;
    for (int id : {100, 110, 115, 302, 306, 403, 404, 405}) EXPECT_EQ(TextRoleForControl(id), kColourText) << id;
}

TEST(OwnerButtonFill, GreyWhenDisabledOrangeForResultsBackGreenOtherwise) {
    const struct {
        int id;
        bool disabled;
        Rgb fill;
    } cases[] = {
        {113, false, {124, 252, 0}}, {310, false, {124, 252, 0}}, {313, false, {124, 252, 0}},
        {314, false, {124, 252, 0}}, {200, false, {255, 165, 0}}, {200, true, {120, 120, 120}},
        {113, true, {120, 120, 120}},
    };
    for (const auto& c : cases) EXPECT_EQ(OwnerButtonFill(c.id, c.disabled), c.fill) << c.id << ' ' << c.disabled;
}

}  // namespace
}  // namespace imagotwin
