/*
 * Tests the per-language string table and the printf-like formatter behind the user-interface
 * texts. UiTextIn looks a string up by language and id, while UiText and FormatUiText use the
 * process-wide current language, which LanguageGuard puts back after a test changes it. The table
 * checks cover range handling, completeness, the English fallback for strings past the translated
 * ones, and that every translation keeps the English format directives. formatUiString is held to
 * printf's output for the directives used, tolerates mismatched arguments and cuts its result at a
 * fixed buffer size.
 */
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <array>

#include "ui/format_samples.h"
#include "ui/language.h"

namespace imagotwin {
namespace {

// UTF-8 copy of one table string, so the cases compare against plain literals.
std::string text(int language, int id) { return utf8FromUiString(UiTextIn(language, id)); }

// Restores the process-wide language after a test changes it.
class LanguageGuard {
public:
    // Restoring in the destructor also covers a test left early by a failed ASSERT.
    LanguageGuard() : saved_(currentUiLanguage()) {}
    ~LanguageGuard() { setCurrentUiLanguage(saved_); }

private:
    int saved_;
};

// Language 0 gives German and language 1 English. An id below 0 or from 149 up gives an empty
// string, and a language index outside the table falls back to English.
TEST(UiText, LooksUpByIdAndGivesEmptyOutsideTheTable) {
    const struct {
        int language, id;
        const char* expected;
    } cases[] = {
        {1, 0, "Imagotwin"},
        {1, 37, "Search"},
        {1, 35, "Drag and drop folders here – or choose “Add folder”"},
        {1, 55, "No duplicates found.\n\n%zu images checked"},
        {1, 96, "%d x %d  (%d bit)"},
        {1, 117, "© %d Imagotwin. All rights reserved."},
        {1, 148, "CreateProcessW failed.\n\nCode: %lu\n\ncmd.exe: %ls\nScript: %ls"},
        {0, 46, "Suche Dateien"},
        {0, 78, "duplikate.csv"},
        {0, 117, "© %d Imagotwin. Alle Rechte vorbehalten."},
        {1, 149, ""},
        {0, 149, ""},
        {1, -1, ""},
        {1, 100000, ""},
        {37, 37, "Search"},  // no such language: English
        {-5, 37, "Search"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.language, c.id), c.expected) << "language " << c.language << ", id " << c.id;
    }
}

TEST(UiText, FollowsTheCurrentLanguage) {
    LanguageGuard guard;
    setCurrentUiLanguage(0);
    EXPECT_EQ(utf8FromUiString(UiText(37)), "Suchen");
    setCurrentUiLanguage(37);  // ignored
    EXPECT_EQ(currentUiLanguage(), 0);
    setCurrentUiLanguage(-1);  // ignored
    EXPECT_EQ(currentUiLanguage(), 0);
    setCurrentUiLanguage(1);
    EXPECT_EQ(utf8FromUiString(UiText(37)), "Search");
    // Even out of range, UiText returns a pointer to an empty string rather than null.
    EXPECT_EQ(UiText(149)[0], UiChar(0));
}

// Languages 0 and 1, and every language not marked translated, hold kUiStringCount entries;
// translated ones hold kTranslatedStringCount. Entry i must carry id i, which is what lets a
// lookup index the array by id, and no text may be null or empty.
TEST(UiStringTable, EveryLanguageIsCompleteAndIndexedById) {
    for (int lang = 0; lang < kUiLanguageCount; ++lang) {
        const UiLanguageStrings& t = UiStringTable[lang];
        SCOPED_TRACE(testing::Message() << "language " << lang);
        int expectedCount = lang <= 1 || !t.translated ? kUiStringCount : kTranslatedStringCount;
        EXPECT_EQ(t.count, expectedCount);
        for (int id = 0; id < t.count; ++id) {
            EXPECT_EQ(t.entries[id].id, id);
            ASSERT_NE(t.entries[id].text, nullptr);
            EXPECT_NE(t.entries[id].text[0], UiChar(0)) << "id " << id;
        }
    }
    EXPECT_TRUE(UiStringTable[0].translated);
    EXPECT_TRUE(UiStringTable[1].translated);
}

// For languages from 2 on, ids from kTranslatedStringCount to kUiStringCount - 1 read the same as
// English. German keeps its own texts, as id 141 shows.
TEST(UiStringTable, UpdaterTextsOfOtherLanguagesAreEnglish) {
    for (int lang = 2; lang < kUiLanguageCount; ++lang) {
        for (int id = kTranslatedStringCount; id < kUiStringCount; ++id)
            EXPECT_EQ(text(lang, id), text(1, id)) << "language " << lang << ", id " << id;
    }
    EXPECT_NE(text(0, 141), text(1, 141));  // German has its own
}

// Id 78 is the default export file name; languages not marked translated are skipped.
TEST(UiStringTable, DefaultExportNameOfEveryTranslatedLanguage) {
    const char* expected[kUiLanguageCount] = {
        "duplikate.csv",  "duplicates.csv",     "doublons.csv",  "duplicados.csv",   "duplikatumok.csv",
        "duplicados.csv", "duplicaten.csv",     "dublikaty.csv", "重复项.csv",       "重複項目.csv",
        "डुप्लिकेट.csv",     "重複.csv",           "duplicati.csv", "kopyalar.csv",     "التكرارات.csv",
        "중복.csv",       "dvojniki.csv",       "дубликати.csv", "duplikaty.csv",    "dubbletter.csv",
        "ڈپلیکیٹ.csv",    "ডুপ্লিকেট.csv",        "trung.csv",     "nakala.csv",       "duplikat.csv",
        "duplikater.csv", "dubletter.csv",      "duplikaty.csv", "diplotype.csv",    "duplicate.csv",
        "duplikaty.csv",  "kaksoiskappaleet.csv", "ภาพซ้ำ.csv",   "dublikatlar.csv",  "duplikati.csv",
        "dublikati.csv",  "duplikaadid.csv",
    };
    for (int lang = 0; lang < kUiLanguageCount; ++lang) {
        if (!UiStringTable[lang].translated) continue;  // translation not there yet: English stands in
        EXPECT_EQ(text(lang, 78), expected[lang]) << "language " << lang;
    }
}

// sampleArguments reads a format's directives into a signature plus sample arguments and their
// expected renderings. Every language must have English's signature for each id, so a translation
// cannot reorder arguments or change their types. The formatted text must contain each rendering.
TEST(FormatUiText, EveryFormatOfEveryLanguageShowsItsArguments) {
    for (int lang = 0; lang < kUiLanguageCount; ++lang) {
        for (int id = 0; id < kUiStringCount; ++id) {
            const UiChar* format = UiTextIn(lang, id);
            test::FormatSample sample = test::sampleArguments(format);
            std::string english = test::sampleArguments(UiTextIn(1, id)).signature;
            EXPECT_EQ(sample.signature, english) << "language " << lang << ", id " << id;
            std::string out = utf8FromUiString(formatUiString(format, sample.args));
            for (const std::string& r : sample.renderings)
                EXPECT_NE(out.find(r), std::string::npos) << "language " << lang << ", id " << id << ": " << out;
        }
    }
}

// FormatUiText accepts mixed argument types (size_t, int, unsigned long, UiString, C string,
// filesystem::path) and formats the current language's text. An id out of range formats to empty.
TEST(FormatUiText, FormatsTheCurrentLanguagesText) {
    LanguageGuard guard;
    setCurrentUiLanguage(1);
    EXPECT_EQ(utf8FromUiString(FormatUiText(72, size_t{3})), "Move 3 file(s) to the Recycle Bin?");
    EXPECT_EQ(utf8FromUiString(FormatUiText(96, 16, 16, 256)), "16 x 16  (256 bit)");
    EXPECT_EQ(utf8FromUiString(FormatUiText(88, 0x80040110UL)),
              "Drag & drop: compatibility mode (OLE error 0x80040110)");
    EXPECT_EQ(utf8FromUiString(FormatUiText(51, UiString(UiText(47)), size_t{12}, size_t{340})),
              "Analyzing: 12 / 340");
    EXPECT_EQ(utf8FromUiString(FormatUiText(66, size_t{2}, size_t{5}, "dHash")),
              "2 group(s), 5 file(s) · dHash · reference image = blue text, percentages refer to it · "
              "double-click opens the file");
    setCurrentUiLanguage(0);
    EXPECT_EQ(utf8FromUiString(FormatUiText(80, std::filesystem::path("ausgabe.csv"))), "Exportiert: ausgabe.csv");
    EXPECT_EQ(utf8FromUiString(FormatUiText(149, 1, 2)), "");
}

// Copies the arguments into a vector, formats a UTF-8 format string and returns UTF-8.
std::string format(const char* fmt, std::initializer_list<FormatArg> args) {
    std::vector<FormatArg> list(args);
    return utf8FromUiString(formatUiString(uiStringFromUtf8(fmt), list));
}

// Arguments are cast to the directive's type, so -1 under %u gives 4294967295 and 257 under %hhu
// gives 257 mod 256 = 1. A * takes the width or precision from the next argument (4, then 7). A
// directive without an argument prints nothing, a text under %d prints as text and a number under
// %ls as a number. "% s" is the space flag with s, and a lone or unknown % stays literal.
TEST(FormatUiString, RendersDirectivesAsPrintfDoes) {
    const struct {
        const char* format;
        std::initializer_list<FormatArg> args;
        const char* expected;
    } cases[] = {
        {"%08lX", {0xBEEFUL}, "0000BEEF"},
        {"%08lX", {0x80004005UL}, "80004005"},
        {"%lx|%#x|%o", {255UL, 255u, 8u}, "ff|0xff|10"},
        {"%d|%i|%+d|% d", {-42, 7, 7, 7}, "-42|7|+7| 7"},
        {"%5d|%-5d|%05d|%.3d", {42, 42, -42, 5}, "   42|42   |-0042|005"},
        {"%zu / %zu", {size_t{0}, size_t{18446744073709551615ULL}}, "0 / 18446744073709551615"},
        {"%lu", {4294967295UL}, "4294967295"},
        {"%d", {-2147483647 - 1}, "-2147483648"},
        {"%u", {-1}, "4294967295"},  // cast to the directive's type, as printf reads it
        {"%hhu", {257}, "1"},
        {"%ls|%6ls|%-6ls|%.2ls", {"Ab", "Ab", "Ab", "Ärger"}, "Ab|    Ab|Ab    |Är"},
        {"%*d|%-*d|%.*ls", {4, 7, 3, 7, 2, "xyz"}, "   7|7  |xy"},
        {"100%%", {}, "100%"},
        {"Ölé: %ls", {"写真"}, "Ölé: 写真"},
        // Robust against a wrong table entry: no argument reads past the list
        // and a text is never read as a number.
        {"%ls %ls", {"one"}, "one "},
        {"%d", {"text"}, "text"},
        {"%ls", {12}, "12"},
        {"%zu", {}, ""},
        {"100 % sure", {}, "100 ure"},  // "% s" is a directive (without an argument here)
        {"50%", {}, "50%"},
        {"%q%", {1}, "%q%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.format, c.args), c.expected) << c.format;
    }
}

// '<' plus 3000 x's plus '>' is 3002 units, cut to kFormatBufferUnits - 1, so the leading '<'
// stays and the last unit is an x. %*d with only the width argument gives an empty result; with
// width 5000 and a value, the padding fills the result to the cap.
TEST(FormatUiString, CutsTheResultAt2047Units) {
    UiString longText(3000, 'x');
    std::vector<FormatArg> args{FormatArg(longText)};
    UiString out = formatUiString(IMAGOTWIN_UI_TEXT("<%ls>"), args);
    ASSERT_EQ(out.size(), kFormatBufferUnits - 1);
    EXPECT_EQ(out.front(), UiChar('<'));
    EXPECT_EQ(out.back(), UiChar('x'));

    std::vector<FormatArg> wide{FormatArg(5000)};
    EXPECT_EQ(formatUiString(IMAGOTWIN_UI_TEXT("%*d"), wide).size(), 0u) << "no argument for the number";
    std::vector<FormatArg> padded{FormatArg(5000), FormatArg(1)};
    EXPECT_EQ(formatUiString(IMAGOTWIN_UI_TEXT("%*d"), padded).size(), kFormatBufferUnits - 1);
}

TEST(UiText, UnpairedSurrogatesBecomeReplacementCharacters) {
    // Ill-formed input from either side becomes U+FFFD. The three input bytes give three
    // replacement characters, and a lone 0xD800 unit is written as the replacement character's
    // UTF-8 bytes followed by x.
    EXPECT_EQ(uiStringFromUtf8("\xED\xA0\x80"), UiString(3, UiChar(0xFFFD)));
    const UiString lone{UiChar(0xD800), UiChar('x')};
    EXPECT_EQ(utf8FromUiString(lone), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace imagotwin
