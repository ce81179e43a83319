// ASCII case: only A-Z and a-z change, in every unit width.
#include "common/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace imagotwin {
namespace {

TEST(AsciiCase, OnlyAsciiLettersChange) {
    const struct {
        const char* name;
        std::string text, lower, upper;
    } cases[] = {
        {"letters", "AbC.JpG", "abc.jpg", "ABC.JPG"},
        {"neighbours of the letter ranges", "@[`{", "@[`{", "@[`{"},
        {"digits and punctuation", "0-9_ .~", "0-9_ .~", "0-9_ .~"},
        // Bytes above 0x7F are negative chars; std::tolower would be undefined
        // for them, and would change Latin-1 letters in a Latin-1 locale.
        {"UTF-8 letters", "\xC3\x84pfel-\xC3\xA4", "\xC3\x84pfel-\xC3\xA4", "\xC3\x84PFEL-\xC3\xA4"},
        {"Latin-1 bytes", "\xC4\xE4", "\xC4\xE4", "\xC4\xE4"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asciiLower(c.text), c.lower) << c.name;
        EXPECT_EQ(asciiUpper(c.text), c.upper) << c.name;
    }
}

TEST(AsciiCase, WideUnitsOfOtherScriptsStay) {
    const struct {
        const char* name;
        std::u16string text, lower, upper;
    } cases[] = {
        {"letters", u"VersionInfo", u"versioninfo", u"VERSIONINFO"},
        {"Latin-1 and Greek", u"\u00C4\u00E4\u0391\u03B1", u"\u00C4\u00E4\u0391\u03B1", u"\u00C4\u00E4\u0391\u03B1"},
        // Fullwidth A and a: not ASCII, though they look like it.
        {"fullwidth", u"\uFF21\uFF41", u"\uFF21\uFF41", u"\uFF21\uFF41"},
        // Units whose low byte is an ASCII letter.
        {"low byte a letter", u"\u0141\u0161\u0241", u"\u0141\u0161\u0241", u"\u0141\u0161\u0241"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asciiLower(c.text), c.lower) << c.name;
        EXPECT_EQ(asciiUpper(c.text), c.upper) << c.name;
        const std::wstring wide(c.text.begin(), c.text.end());
        EXPECT_EQ(asciiLower(wide), std::wstring(c.lower.begin(), c.lower.end())) << c.name;
    }
}

TEST(AsciiCase, EqualityIgnoresOnlyAsciiCase) {
    EXPECT_TRUE(equalsIgnoringAsciiCase("VersionInfo", "versioninfo"));
    EXPECT_TRUE(equalsIgnoringAsciiCase(u"SHA256_X64", u"sha256_x64"));
    EXPECT_TRUE(equalsIgnoringAsciiCase(L"NUL", L"nul"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("version", "versio"));
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"\u00C4", u"\u00E4"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B are one case bit apart
    static_assert(asciiLower('Q') == 'q' && asciiUpper(u'q') == u'Q' && asciiLower(L'@') == L'@');
}

}  // namespace
}  // namespace imagotwin
