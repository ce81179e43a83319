#include "cache/path_utf8.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

struct Utf16Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

TEST(PathUtf8, ConvertsBothWays) {
    const Utf16Case cases[] = {
        {"ascii", u"C:\\Pics\\a.jpg", "C:\\Pics\\a.jpg"},
        {"two-byte", u"\u00e4\u00f6\u00fc.png", "\xC3\xA4\xC3\xB6\xC3\xBC.png"},
        {"three-byte", u"\u6771\u4eac.jpg", "\xE6\x9D\xB1\xE4\xBA\xAC.jpg"},
        {"surrogate pair", u"\U0001F600.gif", "\xF0\x9F\x98\x80.gif"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xED\xA0\x80" "b"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC01)), "\xED\xB0\x81"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.name;
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
    }
}

TEST(PathUtf8, MalformedBytesBecomeReplacementCharacters) {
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
    for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(PathUtf8, PathRoundTripsThroughText) {
#ifdef _WIN32
    const std::filesystem::path p = std::wstring(L"C:\\Fotos\\\u00fcber\\") + wchar_t(0xD834) + L".jpg";
    EXPECT_EQ(pathToUtf8(p), "C:\\Fotos\\\xC3\xBC" "ber\\\xED\xA0\xB4.jpg");
#else
    const std::filesystem::path p = "/home/u/\xC3\xBC" "ber/\xFF.jpg";  // Linux names are bytes
    EXPECT_EQ(pathToUtf8(p), p.native());
#endif
    EXPECT_EQ(pathFromUtf8(pathToUtf8(p)), p);
}

}  // namespace
}  // namespace imagotwin
