/*
 * Tests how Windows language ids map to UI language indices, how the start language is chosen, and
 * the fixed language names. For most languages the primary language alone decides: 0x0407 and
 * 0x0C07 both give 0. For Chinese, the sublanguage separates index 8 from index 9. Ids without a
 * listed language, and 0, fall back to 1, whose name is English.
 */
#include "ui/language.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

TEST(UiLanguageFromLangId, MapsPrimaryLanguageAndChineseSublanguage) {
    const struct {
        uint16_t langId;
        int expected;
        const char* what;
    } cases[] = {
        {0x0407, 0, "German (Germany)"},
        {0x0C07, 0, "German (Austria)"},
        {0x0409, 1, "English (US)"},
        {0x0809, 1, "English (UK)"},
        {0x040C, 2, "French"},
        {0x0416, 5, "Portuguese (Brazil)"},
        {0x0816, 5, "Portuguese (Portugal)"},
        {0x0419, 7, "Russian"},
        {0x0804, 8, "Chinese (PRC)"},
        {0x1004, 8, "Chinese (Singapore)"},
        {0x0404, 9, "Chinese (Taiwan)"},
        {0x0C04, 9, "Chinese (Hong Kong)"},
        {0x1404, 9, "Chinese (Macao)"},
        {0x7C04, 9, "Chinese (Traditional, neutral)"},
        {0x0411, 11, "Japanese"},
        {0x0401, 14, "Arabic (Saudi Arabia)"},
        {0x0412, 15, "Korean"},
        {0x0445, 21, "Bengali (India)"},
        {0x0414, 25, "Norwegian (Bokmål)"},
        {0x0814, 25, "Norwegian (Nynorsk)"},
        {0x0443, 33, "Uzbek (Latin)"},
        {0x041A, 34, "Croatian"},
        {0x081A, 34, "Serbian (Latin)"},
        {0x0C1A, 34, "Serbian (Cyrillic)"},
        {0x141A, 34, "Bosnian (Latin)"},
        {0x0425, 36, "Estonian"},
        {0x0403, 1, "Catalan (unlisted)"},
        {0x0422, 1, "Ukrainian (unlisted)"},
        {0x0000, 1, "neutral"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uiLanguageFromLangId(c.langId), c.expected) << c.what;
    }
}

// Stored values 0 to 36 are taken as they are. A missing value, 37, or 0xFFFFFFFF falls back to
// the system id: for example, 0x0416 with 37 gives 5.
TEST(ChooseStartLanguage, ARegistryValueBelow37Wins) {
    const struct {
        uint16_t langId;
        std::optional<uint32_t> registry;
        int expected;
    } cases[] = {
        {0x0416, std::nullopt, 5},
        {0x0416, 0u, 0},
        {0x0416, 36u, 36},
        {0x0416, 37u, 5},
        {0x0404, 0xFFFFFFFFu, 9},
        {0x0403, 1u, 1},
    };
    // The message prints "none" for a missing value, so rows that differ only in the registry
    // value can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(chooseStartLanguage(c.langId, c.registry), c.expected)
            << "langId " << c.langId << ", registry " << (c.registry ? std::to_string(*c.registry) : "none");
    }
}

// Names are indexed 0 to 36, and each is written in its own script followed by the English name.
// An index outside that range, such as 37 or -1, gives an empty string.
TEST(UiLanguageName, FixedNamesInIndexOrder) {
    EXPECT_EQ(utf8FromUiString(uiLanguageName(0)), "Deutsch (German)");
    EXPECT_EQ(utf8FromUiString(uiLanguageName(1)), "English");
    EXPECT_EQ(utf8FromUiString(uiLanguageName(9)), "繁體中文 (Chinese, Traditional)");
    EXPECT_EQ(utf8FromUiString(uiLanguageName(36)), "Eesti (Estonian)");
    EXPECT_EQ(utf8FromUiString(uiLanguageName(37)), "");
    EXPECT_EQ(utf8FromUiString(uiLanguageName(-1)), "");
}

}  // namespace
}  // namespace imagotwin
