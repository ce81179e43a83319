/*
 * Checks how setup judges an install folder. normalizeFolder turns slashes into backslashes,
 * collapses repeated separators and drops a trailing one except on a drive root. refuseFolderName
 * returns a message for an unusable name, checked against a fixed set of system folders, and
 * refuseFolderContents judges what already lies at that path on disk. isStubWorkFolder recognizes
 * a folder of thirty-two hex digits directly inside the temp folder. Most name tests pass their
 * input through normalizeFolder first, so they also depend on its output.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "installer/setup/install_folder.h"

using namespace imagotwin;
using namespace imagotwin::setup;

namespace {

// Converts to UTF-8 only for gtest failure messages; lone surrogates become replacement characters
// instead of failing the conversion.
std::string show(std::u16string_view s) { return utf16ToUtf8(s, LoneSurrogates::Replace); }

// Going by the tests, the first list holds folders refused only as themselves
// (C:\Users\ann\Imagotwin is accepted, C:\Users\ann is not), and the second holds folders refused
// along with everything below them; both are matched without regard to case.
const SystemFolders kSystem{
    {u"C:\\Program Files", u"C:\\Program Files (x86)", u"C:\\ProgramData", u"C:\\Users", u"C:\\Users\\ann",
     u"C:\\Users\\ann\\Desktop"},
    {u"C:\\Windows"}};

}  // namespace

// A drive root keeps its backslash, because "C:" alone would be drive-relative, and the two
// leading separators of a share name are kept rather than collapsed into one.
TEST(NormalizeFolder, SeparatorsAndTrailingBackslash) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"C:/Apps//Imagotwin\\", u"C:\\Apps\\Imagotwin"}, {u"C:\\", u"C:\\"},      {u"C:/", u"C:\\"},
        {u"\\\\srv\\share\\x\\", u"\\\\srv\\share\\x"},     {u"//srv/share", u"\\\\srv\\share"},
        {u"C:\\Apps\\\\\\", u"C:\\Apps"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeFolder(c.in), c.out) << show(c.in);
}

TEST(RefuseFolderName, AcceptsOrdinaryFolders) {
    // C:\Windowsbackup is accepted, so a match against C:\Windows must end at a separator and not
    // merely share a prefix; the non-ASCII name shows that letters outside ASCII are allowed.
    for (std::u16string f : {u"C:\\Apps\\Imagotwin", u"C:\\Program Files\\Imagotwin", u"d:\\x", u"\\\\srv\\share\\Apps",
                             u"C:\\Users\\ann\\Imagotwin", u"C:\\Windowsbackup\\Imagotwin", u"C:\\Bilder\\Über"})
        EXPECT_FALSE(refuseFolderName(normalizeFolder(f), kSystem)) << show(f);
}

TEST(RefuseFolderName, RefusesWithTheReason) {
    struct Case {
        const char* name;
        std::u16string folder;
        const char* reason;  // a part of the message
    } cases[] = {
        {"drive root", u"C:\\", "root of a drive"},
        {"drive root with slash", u"e:/", "root of a drive"},
        {"share root", u"\\\\srv\\share", "root of a drive or share"},
        {"drive without separator", u"C:", "not a full path"},
        {"drive-relative", u"C:Apps", "not a full path"},
        {"relative", u"Apps\\Imagotwin", "not a full path"},
        {"rooted without drive", u"\\Apps", "not a full path"},
        {"empty", u"", "not a full path"},
        {"device path", u"\\\\?\\C:\\Apps", "device path"},
        {"Windows folder", u"C:\\Windows", "belongs to Windows"},
        {"below Windows, other case", u"c:\\WINDOWS\\System32\\Imagotwin", "belongs to Windows"},
        {"Program Files itself", u"C:\\Program Files\\", "system folder"},
        {"a user's profile", u"c:\\users\\ANN", "system folder"},
        {"the desktop", u"C:\\Users\\ann\\Desktop", "system folder"},
        {"dot-dot into Windows", u"C:\\Apps\\..\\Windows", "\"..\""},
        {"single dot", u"C:\\Apps\\.\\Imagotwin", "\"..\""},
        {"pipe", u"C:\\Apps\\a|b", "does not allow"},
        {"second colon", u"C:\\Apps\\a:b", "does not allow"},
        {"wildcard", u"C:\\Apps\\*", "does not allow"},
    };
    // ASSERT_TRUE inside the loop ends the whole test at the first accepted folder, so the cases
    // after it are not checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto why = refuseFolderName(normalizeFolder(c.folder), kSystem);
        ASSERT_TRUE(why);
        EXPECT_NE(show(*why).find(c.reason), std::string::npos) << show(*why);
    }
}

// The refusal of a root gives the full text, with the program's name appended to the root as the
// suggested folder.
TEST(RefuseFolderName, RootSuggestsAFolderBelowIt) {
    EXPECT_EQ(show(*refuseFolderName(u"D:\\", kSystem)),
              "The folder \"D:\\\" is the root of a drive or share. Choose a folder below it, such as "
              "D:\\Imagotwin.");
}

// FolderOnDisk takes its four flags by position; by these cases, only a missing path, an empty
// folder or a folder holding an earlier installation is accepted, and a file where the folder
// should be is refused.
TEST(RefuseFolderContents, OnlyMissingEmptyOrEarlierInstallations) {
    struct Case {
        const char* name;
        FolderOnDisk disk;
        bool refused;
    } cases[] = {
        {"missing", {false, false, true, false}, false},
        {"empty folder", {true, true, true, false}, false},
        {"earlier installation", {true, true, false, true}, false},
        {"someone else's files", {true, true, false, false}, true},
        {"a file of that name", {true, false, true, false}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(refuseFolderContents(u"C:\\Apps\\X", c.disk).has_value(), c.refused) << c.name;
}

// A match needs exactly thirty-two hex digits as the last name, directly below temp; case and a
// trailing separator do not matter, one level deeper does.
TEST(IsStubWorkFolder, ThirtyTwoHexDigitsDirectlyInTemp) {
    const std::u16string temp = u"C:\\Users\\ann\\AppData\\Local\\Temp";
    const std::u16string name = u"1B4E28BA2FA111D2883F0016D3CCA427";
    struct Case {
        const char* what;
        std::u16string folder;
        bool stub;
    } cases[] = {
        {"the stub's folder", temp + u"\\" + name, true},
        {"other case, trailing separator", u"c:\\users\\ANN\\appdata\\local\\temp\\" + name + u"\\", true},
        {"temp itself", temp, false},
        {"one digit short", temp + u"\\" + name.substr(1), false},
        {"not hexadecimal", temp + u"\\" + name.substr(1) + u"G", false},
        {"one level deeper", temp + u"\\x\\" + name, false},
        {"elsewhere", u"C:\\Apps\\" + name, false},
        {"a drive root", u"C:\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isStubWorkFolder(c.folder, temp), c.stub) << c.what;
    // With an empty temp path nothing matches, not even a name that would match below a real temp
    // folder.
    EXPECT_FALSE(isStubWorkFolder(temp + u"\\" + name, u""));
}
