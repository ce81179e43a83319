/*
 * Tests setup's command-line handling. splitCommandLine breaks a line into arguments by the
 * Windows quoting rules, and quoteArgument makes text that splits back into the same argument.
 * parseSetupOptions and parseUninstallOptions turn the arguments after the program name into
 * option structs. Option names match in any case, values are kept as given, and arguments that
 * cannot be applied are listed instead of applied.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/setup/setup_options.h"

using namespace imagotwin;
using namespace imagotwin::setup;

namespace {

std::string show(std::u16string_view s) { return utf16ToUtf8(s, LoneSurrogates::Replace); }

// The option parsers take only the arguments after the program path, so the first element is
// dropped; the split must yield at least one element.
std::vector<std::u16string> after(std::u16string_view line) {
    const std::vector<std::u16string> all = splitCommandLine(line);
    return {all.begin() + 1, all.end()};
}

}  // namespace

// The program path takes backslashes literally, so a backslash before its closing quote does not
// escape it. In later arguments, 2n backslashes before a quote become n and the quote still acts,
// while 2n+1 become n plus a literal quote.
TEST(SplitCommandLine, WindowsQuotingRules) {
    struct Case {
        const char* name;
        std::u16string line;
        std::vector<std::u16string> args;
    } cases[] = {
        {"stub forwarding", u"\"C:\\T\\Setup.exe\" /si /dir=C:\\Apps /deltempFolder",
         {u"C:\\T\\Setup.exe", u"/si", u"/dir=C:\\Apps", u"/deltempFolder"}},
        {"quoted value with blanks", u"S.exe /dir=\"C:\\My Apps\\Imagotwin\" /st",
         {u"S.exe", u"/dir=C:\\My Apps\\Imagotwin", u"/st"}},
        {"whole option quoted", u"S.exe \"/Dir=C:\\A B\"", {u"S.exe", u"/Dir=C:\\A B"}},
        {"program path backslashes literal", u"\"C:\\a b\\\" /si", {u"C:\\a b\\", u"/si"}},
        {"tabs and runs of blanks", u"S.exe \t /si   /st  ", {u"S.exe", u"/si", u"/st"}},
        {"2n backslashes before a quote", u"S.exe \"a\\\\\" b", {u"S.exe", u"a\\", u"b"}},
        {"2n+1 backslashes before a quote", u"S.exe a\\\"b", {u"S.exe", u"a\"b"}},
        {"backslashes elsewhere literal", u"S.exe C:\\\\x\\y", {u"S.exe", u"C:\\\\x\\y"}},
        {"doubled quote inside quotes", u"S.exe \"a\"\"b\"", {u"S.exe", u"a\"b"}},
        {"nothing after the program", u"S.exe", {u"S.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitCommandLine(c.line), c.args);
    }
}

// Each quoted argument is followed by /next, so a quote or trailing backslash that leaked would
// swallow it; the empty argument must come back as an empty argument, not vanish.
TEST(QuoteArgument, SplitsBackToTheSameArgument) {
    for (std::u16string arg : {u"/si", u"C:\\My Apps\\Imagotwin", u"C:\\trailing slash\\", u"a\"b", u"a\\\"b",
                               u"\\\\srv\\share dir\\", u"", u"tab\there", u"/removeSetupFolder=C:\\T\\9F"}) {
        const std::u16string line = u"p.exe " + quoteArgument(arg) + u" /next";
        EXPECT_EQ(after(line), (std::vector<std::u16string>{arg, u"/next"})) << show(line);
    }
    // An argument with nothing that needs quoting is returned unchanged.
    EXPECT_EQ(quoteArgument(u"/si"), u"/si");
}

TEST(ParseSetupOptions, TheHelpTextsExampleAndTheStubsOwnOption) {
    // With no /lg given, language stays empty, and every argument here is known, so ignored stays
    // empty.
    const SetupOptions o = parseSetupOptions(after(u"S.exe /si /dir=C:\\DirectoryToInstall /re /st /deltempFolder"));
    EXPECT_TRUE(o.silent);
    EXPECT_TRUE(o.restorePoint);
    EXPECT_TRUE(o.startMenu);
    EXPECT_TRUE(o.deleteTempFolder);
    EXPECT_FALSE(o.desktop || o.launch || o.checkUpdates || o.allUsers);
    ASSERT_TRUE(o.folder);
    EXPECT_EQ(*o.folder, u"C:\\DirectoryToInstall");
    EXPECT_FALSE(o.language);
    EXPECT_TRUE(o.ignored.empty());
}

TEST(ParseSetupOptions, NamesInAnyCaseValuesAsGiven) {
    const SetupOptions o =
        parseSetupOptions(after(u"S.exe /SI /Dir=D:\\Tools\\ImagoTwin /DE /La /UP /Us /LG=LANG_DE /DELTEMPFOLDER"));
    EXPECT_TRUE(o.silent && o.desktop && o.launch && o.checkUpdates && o.allUsers && o.deleteTempFolder);
    EXPECT_EQ(*o.folder, u"D:\\Tools\\ImagoTwin");
    // The language tag itself is matched without case: LANG_DE gives table index 0.
    EXPECT_EQ(o.language, 0);
}

TEST(ParseSetupOptions, UnusableOptionsAreListedNotApplied) {
    // A dash instead of a slash, no prefix, an empty /dir, an unknown language, /lg with no value,
    // a value on a plain flag and an unknown name are each listed in the given order. The valid
    // /st at the end still applies.
    const SetupOptions o = parseSetupOptions(after(u"S.exe -si si /dir= /lg=lang_xx /lg /st=1 /unknown /st"));
    EXPECT_FALSE(o.silent);
    EXPECT_FALSE(o.folder);
    EXPECT_FALSE(o.language);
    EXPECT_TRUE(o.startMenu);
    EXPECT_EQ(o.ignored, (std::vector<std::u16string>{u"-si", u"si", u"/dir=", u"/lg=lang_xx", u"/lg", u"/st=1",
                                                       u"/unknown"}));
}

// Prefix and code match without case; zh and zh-hans share index 8, while a bare prefix, a whole
// word, a missing prefix or a trailing blank give no index.
TEST(LanguageFromTag, CodesOfTheStringTables) {
    struct Case {
        const char16_t* tag;
        std::optional<int> index;
    } cases[] = {
        {u"lang_de", 0}, {u"lang_en", 1}, {u"LANG_FR", 2}, {u"lang_zh", 8}, {u"lang_zh-hans", 8},
        {u"lang_zh-Hant", 9}, {u"lang_hi", 10}, {u"lang_et", 36}, {u"lang_", std::nullopt},
        {u"lang_english", std::nullopt}, {u"de", std::nullopt}, {u"lang_de ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(languageFromTag(c.tag), c.index) << show(c.tag);
}

TEST(ParseUninstallOptions, InternalOptionsOfTheHelperCopy) {
    const UninstallOptions o =
        parseUninstallOptions(after(u"U.exe \"/from=C:\\My Apps\\Imagotwin\" /keepSettings=0 /si /waitHandle=1234"));
    EXPECT_TRUE(o.silent);
    EXPECT_EQ(*o.from, u"C:\\My Apps\\Imagotwin");
    EXPECT_EQ(o.keepSettings, false);
    EXPECT_EQ(o.waitHandle, 1234u);
    EXPECT_FALSE(o.removeSetupFolder);

    // A number with a letter, a word for keepSettings or an empty /from is not taken.
    const UninstallOptions bad = parseUninstallOptions(after(u"U.exe /waitHandle=12x /keepSettings=yes /from="));
    EXPECT_FALSE(bad.waitHandle);
    EXPECT_FALSE(bad.keepSettings);
    EXPECT_FALSE(bad.from);
}
