// The two UTF-8 forms of a path: the key form leads back to the same file
// whatever the name holds; the readable form is always valid UTF-8.
#include "common/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace imagotwin {
namespace {

namespace fs = std::filesystem;

struct PathCase {
    const char* name;
    fs::path path;
    std::string key;
    std::string readable;
    std::string fileName;  // last component of the readable form
};

#ifdef _WIN32
fs::path windowsPath(std::wstring head, wchar_t unit, std::wstring tail) { return fs::path(head + unit + tail); }

const PathCase kCases[] = {
    {"ascii", fs::path(L"C:\\Pics\\a.jpg"), "C:\\Pics\\a.jpg", "C:\\Pics\\a.jpg", "a.jpg"},
    {"both separators", fs::path(L"C:\\Pics/sub\\b.png"), "C:\\Pics/sub\\b.png", "C:\\Pics/sub\\b.png", "b.png"},
    {"umlaut and CJK", fs::path(L"C:\\Fotos\\\u00fcber\\\u6771\u4eac.jpg"),
     "C:\\Fotos\\\xC3\xBC" "ber\\\xE6\x9D\xB1\xE4\xBA\xAC.jpg", "C:\\Fotos\\\xC3\xBC" "ber\\\xE6\x9D\xB1\xE4\xBA\xAC.jpg",
     "\xE6\x9D\xB1\xE4\xBA\xAC.jpg"},
    {"surrogate pair", fs::path(L"D:\\\U0001F600.gif"), "D:\\\xF0\x9F\x98\x80.gif", "D:\\\xF0\x9F\x98\x80.gif",
     "\xF0\x9F\x98\x80.gif"},
    {"lone high surrogate", windowsPath(L"C:\\x\\a", wchar_t(0xD834), L".jpg"), "C:\\x\\a\xED\xA0\xB4.jpg",
     "C:\\x\\a\xEF\xBF\xBD.jpg", "a\xEF\xBF\xBD.jpg"},
    {"lone low surrogate", windowsPath(L"C:\\x\\", wchar_t(0xDC01), L""), "C:\\x\\\xED\xB0\x81",
     "C:\\x\\\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"empty", fs::path(), "", "", ""},
};
#else
const PathCase kCases[] = {
    {"ascii", fs::path("/home/u/a.jpg"), "/home/u/a.jpg", "/home/u/a.jpg", "a.jpg"},
    {"backslash is a name character", fs::path("/p/a\\b.png"), "/p/a\\b.png", "/p/a\\b.png", "a\\b.png"},
    {"umlaut and CJK", fs::path("/Fotos/\xC3\xBC" "ber/\xE6\x9D\xB1\xE4\xBA\xAC.jpg"),
     "/Fotos/\xC3\xBC" "ber/\xE6\x9D\xB1\xE4\xBA\xAC.jpg", "/Fotos/\xC3\xBC" "ber/\xE6\x9D\xB1\xE4\xBA\xAC.jpg",
     "\xE6\x9D\xB1\xE4\xBA\xAC.jpg"},
    {"four-byte sequence", fs::path("/p/\xF0\x9F\x98\x80.gif"), "/p/\xF0\x9F\x98\x80.gif", "/p/\xF0\x9F\x98\x80.gif",
     "\xF0\x9F\x98\x80.gif"},
    {"Latin-1 name", fs::path("/p/caf\xE9-\xFF.jpg"), "/p/caf\xE9-\xFF.jpg", "/p/caf\xEF\xBF\xBD-\xEF\xBF\xBD.jpg",
     "caf\xEF\xBF\xBD-\xEF\xBF\xBD.jpg"},
    {"cut-off sequence", fs::path("/p/x\xE6\x9D"), "/p/x\xE6\x9D", "/p/x\xEF\xBF\xBD\xEF\xBF\xBD",
     "x\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong slash", fs::path("/p/a\xC0\xAF" "b"), "/p/a\xC0\xAF" "b", "/p/a\xEF\xBF\xBD\xEF\xBF\xBD" "b",
     "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    {"encoded surrogate", fs::path("/p/\xED\xA0\xB4.jpg"), "/p/\xED\xA0\xB4.jpg",
     "/p/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.jpg", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.jpg"},
    {"empty", fs::path(), "", "", ""},
};
#endif

TEST(PathText, KeyAndReadableForms) {
    for (const PathCase& c : kCases) {
        EXPECT_EQ(pathKeyUtf8(c.path), c.key) << c.name;
        EXPECT_EQ(pathReadableUtf8(c.path), c.readable) << c.name;
        EXPECT_EQ(fileNameReadableUtf8(c.path), c.fileName) << c.name;
    }
}

// Stored cache keys are looked up again by path, and a missing file is found
// by turning its key back into a path: both need the exact path back.
TEST(PathText, KeyLeadsBackToTheSamePath) {
    for (const PathCase& c : kCases) {
        const fs::path back = pathFromKeyUtf8(pathKeyUtf8(c.path));
        EXPECT_EQ(back.native(), c.path.native()) << c.name;
    }
}

// Names that differ only in what the readable form replaces keep distinct
// keys: one cache entry never answers for another file.
TEST(PathText, NamesTheReadableFormMergesKeepDistinctKeys) {
#ifdef _WIN32
    const fs::path a = windowsPath(L"C:\\x\\", wchar_t(0xD800), L".jpg");
    const fs::path b = windowsPath(L"C:\\x\\", wchar_t(0xDBFF), L".jpg");
#else
    const fs::path a = fs::path("/x/\xFE.jpg");
    const fs::path b = fs::path("/x/\xFF.jpg");
#endif
    EXPECT_EQ(pathReadableUtf8(a), pathReadableUtf8(b));
    EXPECT_NE(pathKeyUtf8(a), pathKeyUtf8(b));
}

}  // namespace
}  // namespace imagotwin
