/*
 * Tests the settings form, the plain data that sits between the settings dialog and AppSettings.
 * SettingsFormFromModel fills a form from a model and a language index, and CopySettingsForm
 * writes a form back into a model. The tests check that filling then copying keeps the model, how
 * list indices map to method keys and hash sizes, and how typed thumbnail sizes are clamped. They
 * also check the coupling of rotation and mirror, and which entries each list shows in the current
 * language.
 */
#include "ui/settings_form.h"

#include <gtest/gtest.h>

#include "ui/expect_same_settings.h"
#include "ui/language.h"

namespace imagotwin {
namespace {

UiString ui(const char* utf8) { return uiStringFromUtf8(utf8); }

// Moves most fields off their defaults, while exact, recursive, threshold and folders keep theirs.
// Thumbnail sizes 300 and 10 sit at the clamp limits, so the round trip passes through both ends.
AppSettings everythingChanged() {
    AppSettings s;
    s.algo = "levenshtein";
    s.theme = 2;
    s.hashSize = 64;
    s.includeFlat = true;
    s.rot = true;
    s.mirror = true;
    s.sameName = true;
    s.sameExt = true;
    s.sameDims = true;
    s.sameOri = true;
    s.sameAsp = true;
    s.thumbW = 300;
    s.thumbH = 10;
    s.cache = false;
    s.updateMode = 2;
    s.ignore = {ui("C:\\Fotos\\Ignoriert")};
    return s;
}

TEST(SettingsForm, FillThenCopyKeepsTheModel) {
    // Copying into a copy of the same model keeps fields the form does not carry equal. Any
    // difference can then only come from a form field lost or changed on the way.
    for (const AppSettings& model : {AppSettings{}, everythingChanged()}) {
        AppSettings copied = model;
        CopySettingsForm(SettingsFormFromModel(model, 0), copied);
        test::expectSameSettings(copied, model);
    }
}

TEST(SettingsForm, FillSelectsTheModelsEntries) {
    const struct {
        const char* name;
        std::string algo;
        int hashSize;
        int methodIndex;
        int sizeIndex;
    } cases[] = {
        {"defaults", "dhash", 16, 0, 1},
        {"last method, largest size", "sift", 64, 12, 3},
        {"unknown key shows the first method", "exact", 8, 0, 0},
        {"a size between the offered ones shows 16 x 16", "mse", 12, 7, 1},
        {"size 32", "phash", 32, 6, 2},
    };
    // The method index is the key's position in the method list, and an unknown key shows 0. Sizes
    // 8, 16, 32 and 64 take indices 0 to 3, and a size not offered, such as 12, shows index 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings s;
        s.algo = c.algo;
        s.hashSize = c.hashSize;
        s.theme = 1;
        s.updateMode = 1;
        const SettingsForm f = SettingsFormFromModel(s, 11);
        EXPECT_EQ(f.methodIndex, c.methodIndex);
        EXPECT_EQ(f.sizeIndex, c.sizeIndex);
        EXPECT_EQ(f.themeIndex, 1);
        EXPECT_EQ(f.updateModeIndex, 1);
        // The language index is passed through as given, not taken from the model.
        EXPECT_EQ(f.languageIndex, 11);
    }
}

TEST(SettingsForm, RotationIsShownTickedWhenOnlyMirroringIsStored) {
    AppSettings s;
    s.mirror = true;
    const SettingsForm f = SettingsFormFromModel(s, 1);
    // A stored mirror without rotation is shown with rotation ticked too, matching the rule
    // CoupleRotationMirror enforces.
    EXPECT_TRUE(f.rotations);
    EXPECT_TRUE(f.mirror);
}

TEST(SettingsForm, ThumbnailSizesAreClampedTo10To300) {
    const struct {
        const char* typed;
        int stored;
    } cases[] = {
        {"0", 10},   {"999", 300}, {"", 10},      {"9", 10},       {"10", 10},
        {"300", 300}, {"301", 300}, {"120", 120}, {"  64", 64},    {"64x", 64},
        {"4294967295", 300}, {"99999999999999999999", 300},        {"x12", 10},
    };
    // The text is read from its leading digits after optional spaces, then clamped to 10 to 300.
    // Empty text, or text not starting with a digit, gives 10; "64x" gives 64; and numbers too
    // large for int still end at 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SettingsForm f = SettingsFormFromModel(AppSettings{}, 1);
        f.thumbW = ui(c.typed);
        f.thumbH = ui(c.typed);
        AppSettings s;
        CopySettingsForm(f, s);
        EXPECT_EQ(s.thumbW, c.stored);
        EXPECT_EQ(s.thumbH, c.stored);
    }
}

TEST(SettingsForm, ListsWithoutSelectionKeepTheModelsValues) {
    AppSettings s = everythingChanged();
    SettingsForm f = SettingsFormFromModel(s, 1);
    f.methodIndex = -1;
    f.sizeIndex = -1;
    f.updateModeIndex = -1;
    // An index of -1, meaning no selection, leaves algo, hashSize and updateMode as the model had
    // them rather than writing a default.
    CopySettingsForm(f, s);
    EXPECT_EQ(s.algo, "levenshtein");
    EXPECT_EQ(s.hashSize, 64);
    EXPECT_EQ(s.updateMode, 2);
}

TEST(SettingsForm, CopyTakesTheSelectedEntries) {
    SettingsForm f = SettingsFormFromModel(AppSettings{}, 1);
    f.methodIndex = 3;
    f.sizeIndex = 0;
    f.updateModeIndex = 1;
    f.themeIndex = 2;  // not copied: the theme takes effect on its own selection change
    AppSettings s;
    CopySettingsForm(f, s);
    // Method index 3 is "ddhash" and size index 0 is 8. The theme stays at the default model's 0
    // even though index 2 was chosen.
    EXPECT_EQ(s.algo, "ddhash");
    EXPECT_EQ(s.hashSize, 8);
    EXPECT_EQ(s.updateMode, 1);
    EXPECT_EQ(s.theme, 0);
}

TEST(CoupleRotationMirror, MirroringNeedsRotation) {
    const struct {
        const char* name;
        int changedId;
        bool rotBefore, mirrorBefore;  // after the click, before coupling
        bool rot, mirror;
    } cases[] = {
        {"ticking mirror ticks rotation", 324, false, true, true, true},
        {"unticking rotation unticks mirror", 317, false, true, false, false},
        {"ticking rotation leaves mirror", 317, true, false, true, false},
        {"unticking mirror leaves rotation", 324, true, false, true, false},
        {"another check box changes nothing", 309, false, true, false, true},
    };
    // Only 324 ticked forces rotation on, and only 317 unticked forces mirror off. Every other
    // change, and every other id, leaves both flags as they were.
    for (const auto& c : cases) {
        bool rot = c.rotBefore, mirror = c.mirrorBefore;
        CoupleRotationMirror(c.changedId, rot, mirror);
        EXPECT_EQ(rot, c.rot) << c.name;
        EXPECT_EQ(mirror, c.mirror) << c.name;
    }
}

class SettingsListEntriesTest : public testing::Test {
protected:
    // Unlike DropTextsTest, the fixture only saves the language, and the test sets the language it
    // needs itself.
    void SetUp() override { saved_ = currentUiLanguage(); }
    void TearDown() override { setCurrentUiLanguage(saved_); }
    int saved_ = kEnglish;
};

TEST_F(SettingsListEntriesTest, EveryListInTheCurrentLanguage) {
    setCurrentUiLanguage(kEnglish);
    EXPECT_EQ(SettingsListEntries(kThemeListId),
              (std::vector<UiString>{ui("Windows (system)"), ui("Light"), ui("Dark")}));
    EXPECT_EQ(SettingsListEntries(kSizeListId), (std::vector<UiString>{ui("8 x 8  (64 bit)"), ui("16 x 16  (256 bit)"),
                                                                      ui("32 x 32  (1024 bit)"),
                                                                      ui("64 x 64  (4096 bit)")}));
    const std::vector<UiString> methods = SettingsListEntries(kMethodListId);
    ASSERT_EQ(methods.size(), MethodChoices().size());
    EXPECT_EQ(methods.front(), ui("dHash – Difference Hash (fast, recommended)"));
    EXPECT_EQ(methods.back(), ui("Sift3"));
    EXPECT_EQ(SettingsListEntries(kUpdateModeListId).at(2), ui("Automatically install program updates"));
    // An id that has no list gives an empty vector.
    EXPECT_TRUE(SettingsListEntries(312).empty());

    // A language change relabels the lists; the language names stay the same.
    const std::vector<UiString> languagesInEnglish = SettingsListEntries(kLanguageListId);
    ASSERT_EQ(languagesInEnglish.size(), static_cast<size_t>(kUiLanguageCount));
    EXPECT_EQ(languagesInEnglish[11], ui("日本語 (Japanese)"));
    setCurrentUiLanguage(0);
    EXPECT_EQ(SettingsListEntries(kThemeListId).at(0), UiString(UiTextIn(0, 15)));
    EXPECT_NE(SettingsListEntries(kThemeListId).at(1), ui("Light"));
    // Language names are not translated, so the language list is the same after the switch.
    EXPECT_EQ(SettingsListEntries(kLanguageListId), languagesInEnglish);
}

}  // namespace
}  // namespace imagotwin
