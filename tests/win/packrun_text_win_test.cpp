// The stub's command line handling, help text and entry targets.
#include <gtest/gtest.h>

#include <string>

#include "installer/packrun_text.h"

namespace imagotwin::packrun {
namespace {

// The table shows that matching looks for the text "/help" or "/?" anywhere in the line, in any
// case, even inside another option's value ("C:/helper"). A dash, a split word or a bare "?" do
// not count.
TEST(PackrunText, HelpIsAskedForAnywhereInAnyCase) {
    struct Case {
        std::wstring line;
        bool help;
    } cases[] = {
        {L"\"C:\\p\\packrun.exe\" /help", true}, {L"\"C:\\p\\packrun.exe\" /HELP", true},
        {L"\"C:\\p\\packrun.exe\" /?", true},    {L"packrun.exe /si /HeLp /re", true},
        {L"packrun.exe /dir=C:/helper", true},   {L"\"C:\\p\\packrun.exe\" /si", false},
        {L"packrun.exe -help", false},           {L"packrun.exe /he lp", false},
        {L"packrun.exe ?", false},               {L"", false},
    };
    // Narrowing each wchar_t is only for the failure message; these lines are ASCII.
    for (const auto& c : cases) EXPECT_EQ(wantsHelp(c.line), c.help) << std::string(c.line.begin(), c.line.end());
}

// Only the last path component is used and only its last extension is removed, so dots in folder
// names do not matter and a name with no extension stays whole.
TEST(PackrunText, StubNameIsTheFileNameWithoutExtension) {
    struct Case {
        std::wstring path, name;
    } cases[] = {
        {L"C:\\Downloads\\packrun.exe", L"packrun"},
        {L"C:\\a.b\\MyApp_Setup.v2.exe", L"MyApp_Setup.v2"},
        {L"C:\\a.b\\noext", L"noext"},
        {L"packrun.exe", L"packrun"},
    };
    for (const auto& c : cases) EXPECT_EQ(stubName(c.path), c.name);
}

// The name appears in the two opening lines, the /lg example, the example command and the "install
// ... in" sentence. The text ends with thirteen blanks and no final line break.
TEST(PackrunText, HelpTextCarriesTheNameInAllFivePlaces) {
    const std::wstring want =
        L"packrun.exe /si This performs an unattended installation with default options. (silently)\r\n"
        L"packrun.exe /Dir=<pathname> Replace default folder with custom installation path.\r\n"
        L"more parameters\r\n"
        L"/re Create system restore point\r\n"
        L"/st Create start menu entries\r\n"
        L"/de Create desktop shortcut\r\n"
        L"/la Launch program after installation\r\n"
        L"/up automatically check for updates\r\n"
        L"/us install for all users\r\n"
        L"/lg installs with a language file identified by the locale ID (packrun.exe /lg=lang_en)\r\n"
        L"packrun.exe /si /dir=C:\\DirectoryToInstall /re /st\r\n"
        L"would silently install packrun.exe in the C:\\DirectoryToInstall folder, create a system "
        L"restore point and create start menu entries\r\n"
        L"Uninstaller.exe /si would silently uninstall\r\n"
        L"             ";
    EXPECT_EQ(helpText(L"packrun"), want);

    // A name that looks like a format is shown as it is.
    const std::wstring odd = helpText(L"50%s_off");
    // If the name were treated as a format string, the "%s" would be consumed and fewer than five
    // copies would be found.
    size_t count = 0;
    for (size_t at = odd.find(L"50%s_off.exe"); at != std::wstring::npos; at = odd.find(L"50%s_off.exe", at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
}

// Forwarding takes everything from the first slash after the program path, trailing blanks
// included. Slashes inside the quoted path are ignored, an unquoted program token works too, and a
// line with no slash forwards nothing.
TEST(PackrunText, OptionsAfterTheProgramPathAreForwardedFromTheFirstSlash) {
    struct Case {
        std::wstring line, forwarded;
    } cases[] = {
        {L"\"C:\\x\\packrun.exe\" /si /dir=C:\\Apps", L"/si /dir=C:\\Apps"},
        {L"\"C:\\x\\packrun.exe\"", L""},
        {L"\"C:\\x\\packrun.exe\" ", L""},
        {L"\"C:\\x\\packrun.exe\" -si", L""},
        {L"\"C:\\x\\packrun.exe\" -x /a \"b c\"", L"/a \"b c\""},
        {L"\"C:\\x\\packrun.exe\"   /si  /re ", L"/si  /re "},
        {L"\"C:\\dir/with/slashes\\packrun.exe\" /st", L"/st"},
        {L"packrun.exe /si", L"/si"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forwardedOptions(c.line), c.forwarded) << std::string(c.line.begin(), c.line.end());
}

// Only the braces and dashes are dropped; the digits keep their case.
TEST(PackrunText, WorkFolderNameIsTheBareGuid) {
    EXPECT_EQ(folderNameFromGuid(L"{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}"),
              L"1B4E28BA2FA111D2883F0016D3CCA427");
}

// An empty result means the entry is refused. Accepted names are joined to the work folder with a
// backslash, keeping their own separators. Refused names include parent references, a "..."
// component, a drive-relative name, the device names NUL, AUX and PRN (also with an extension, in
// a subfolder or in lower case) and the empty name.
TEST(PackrunText, EntriesLandOnlyInsideTheWorkFolder) {
    struct Case {
        std::u16string name;
        std::wstring target;
    } cases[] = {
        {u"Setup.exe", L"W:\\work\\Setup.exe"},
        {u"docs/readme.txt", L"W:\\work\\docs/readme.txt"},
        {u"docs\\", L"W:\\work\\docs\\"},
        {u"../escape.txt", L""},
        {u"a\\..\\..\\b", L""},
        {u"...\\x", L""},
        {u"C:x", L""},
        {u"NUL", L""},
        {u"AUX.txt", L""},
        {u"sub/prn", L""},
        {u"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(entryTarget(L"W:\\work", c.name), c.target);
}

}  // namespace
}  // namespace imagotwin::packrun
