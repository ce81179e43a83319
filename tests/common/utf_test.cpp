// UTF-8 <-> UTF-16 conversion under both lone-surrogate rules: Keep for text
// that must lead back to the same name, Replace for everything else.
#include "common/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace imagotwin {
namespace {

// Where wchar_t is UTF-16 too, the wide forms must give the same units and
// bytes as the char16_t forms.
std::u16string toUtf16(std::string_view utf8, LoneSurrogates lone) {
    // Converts once with the portable char16_t form and, on Windows only, checks the wide form
    // against it, so every table case below exercises both entry points.
    std::u16string units = utf8ToUtf16(utf8, lone);
#ifdef _WIN32
    const std::wstring wide = utf8ToWide(utf8, lone);
    // The wide result is copied unit by unit into char16_t, which is a like-for-like comparison
    // because wchar_t holds UTF-16 units on Windows.
    EXPECT_EQ(std::u16string(wide.begin(), wide.end()), units) << "wide form of " << utf8;
#endif
    return units;
}

// Mirror of toUtf16 for the other direction: the wstring is built from the same char16_t units, so
// wideToUtf8 gets the identical input.
std::string toUtf8(std::u16string_view units, LoneSurrogates lone) {
    std::string bytes = utf16ToUtf8(units, lone);
#ifdef _WIN32
    EXPECT_EQ(wideToUtf8(std::wstring(units.begin(), units.end()), lone), bytes) << "wide form";
#endif
    return bytes;
}

// One row of a round-trip table: each of utf16 and utf8 must convert exactly into the other.
struct Utf16Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

TEST(UtfKeep, ConvertsBothWays) {
    // The lone-surrogate rows show the Keep rule: a surrogate unit with no partner is written as
    // its own three-byte sequence (0xD800 as ED A0 80), and reading those bytes back restores the
    // unit instead of giving U+FFFD.
    const Utf16Case cases[] = {
        {"ascii", u"C:\\Pics\\a.jpg", "C:\\Pics\\a.jpg"},
        {"two-byte", u"\u00e4\u00f6\u00fc.png", "\xC3\xA4\xC3\xB6\xC3\xBC.png"},
        {"three-byte", u"\u6771\u4eac.jpg", "\xE6\x9D\xB1\xE4\xBA\xAC.jpg"},
        {"surrogate pair", u"\U0001F600.gif", "\xF0\x9F\x98\x80.gif"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xED\xA0\x80" "b"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC01)), "\xED\xB0\x81"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf8(c.utf16, LoneSurrogates::Keep), c.utf8) << c.name;
        EXPECT_EQ(toUtf16(c.utf8, LoneSurrogates::Keep), c.utf16) << c.name;
    }
}

// Keep changes only how surrogates are treated; bytes that are not valid UTF-8 still become
// U+FFFD, one per bad byte, so the cut-off sequence gives two and the value past U+10FFFF gives
// four.
TEST(UtfKeep, MalformedBytesBecomeReplacementCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "x\xE6\x9D", u"x\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(toUtf16(c.utf8, LoneSurrogates::Keep), c.utf16) << c.name;
}

// Under Replace, an encoded surrogate (ED A0 80) no longer decodes to a unit: like any other
// malformed sequence, each of its three bytes gives its own U+FFFD.
TEST(UtfReplace, BadBytesAndEncodedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"plain.txt", u"plain.txt"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        const auto got = toUtf16(c.in, LoneSurrogates::Replace);
        EXPECT_EQ(got, c.out) << c.in;
    }
    EXPECT_EQ(toUtf8(u"caf\u00E9\U0001F600", LoneSurrogates::Replace), "caf\xC3\xA9\xF0\x9F\x98\x80");
    // Going out to UTF-8, a lone 0xD800 becomes EF BF BD, the three bytes of U+FFFD, while the
    // proper pair on the line above becomes one four-byte sequence.
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800)), LoneSurrogates::Replace), "\xEF\xBF\xBD");
}

// Each row is converted to UTF-16 and back. Wherever bytes were replaced, "back" differs from the
// input, because U+FFFD reaches UTF-8 as EF BF BD, so malformed input is never restored.
TEST(UtfReplace, ConvertsBetweenUtf8AndUtf16) {
    const struct {
        const char* utf8;
        std::u16string utf16;
        const char* back;
    } cases[] = {
        {"", u"", ""},
        {"abc", u"abc", "abc"},
        {"Ärger – 写真", u"Ärger – 写真", "Ärger – 写真"},
        {"\xF0\x9F\x93\xB7", u"\U0001F4F7", "\xF0\x9F\x93\xB7"},  // outside the BMP: a surrogate pair
        {"a\xFF" "b", u"a\uFFFDb", "a\xEF\xBF\xBD" "b"},      // invalid byte
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xE2\x82", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
    };
    for (const auto& c : cases) {
        std::u16string u = toUtf16(c.utf8, LoneSurrogates::Replace);
        EXPECT_EQ(u, c.utf16) << c.utf8;
        EXPECT_EQ(toUtf8(u, LoneSurrogates::Replace), c.back) << c.utf8;
    }
    // The high surrogate is followed by an ordinary unit rather than a low one, so only the
    // surrogate is replaced and 'x' passes through.
    std::u16string lone{char16_t(0xD800), u'x'};
    EXPECT_EQ(toUtf8(lone, LoneSurrogates::Replace), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace imagotwin
