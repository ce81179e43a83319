/*
 * Checks the fixed texts of the results view: the method label and the summary line built around
 * it, the filter lists for the file dialogs, and when a default extension is appended.
 */
#include "ui/results_text.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

TEST(ResultsText, SummaryNamesTheMethod) {
    setCurrentUiLanguage(kEnglish);
    struct Case {
        const char* key;
        UiString label;
    };
    const Case cases[] = {
        {"exact", IMAGOTWIN_UI_TEXT("Exact (SHA-256)")},
        {"dhash", IMAGOTWIN_UI_TEXT("dHash \u2013 Difference Hash (fast, recommended)")},
        {"hash", IMAGOTWIN_UI_TEXT("hash")},  // a key of neither list is shown as it is
    };
    // A known key gives its translated label, and any other key comes back unchanged.
    for (const Case& c : cases) EXPECT_EQ(ResultsMethodLabel(c.key), c.label) << c.key;
    // The summary joins the group count, the file count, the method label and two hints with
    // middle dots.
    EXPECT_EQ(ResultsSummaryText(2, 5, "exact"),
              IMAGOTWIN_UI_TEXT("2 group(s), 5 file(s) \u00b7 Exact (SHA-256) \u00b7 reference image = blue text, "
                                "percentages refer to it \u00b7 double-click opens the file"));
}

// A literal with embedded zeros, without the terminator the compiler adds.
template <size_t N>
UiString withZeros(const UiChar (&text)[N]) {
    // N - 1 drops only the final terminator the compiler adds. Building from the pointer alone
    // would stop at the first embedded zero.
    return UiString(text, N - 1);
}

TEST(ResultsText, FilterListsAreDoubleZeroTerminatedPairs) {
    setCurrentUiLanguage(kEnglish);
    const UiString f = ExportFilter();
    // Each entry is a description and a pattern, each followed by a zero, and the list ends with
    // one extra zero.
    EXPECT_EQ(f, withZeros(IMAGOTWIN_UI_TEXT("CSV (*.csv)\0*.csv\0JSON (*.json)\0*.json\0\0")));
    const UiString names = FileNameListFilter();
    EXPECT_EQ(names, withZeros(IMAGOTWIN_UI_TEXT("Textdatei (*.txt)\0*.txt\0Alle Dateien (*.*)\0*.*\0\0")));
}

TEST(ResultsText, DefaultExtensionOnlyForNamesWithoutOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"out/dups", "out/dups.csv"},
        {"out/dups.json", "out/dups.json"},
        {"out/Result.JSON", "out/Result.JSON"},
        {"out.d/dups", "out.d/dups.csv"},
    };
    // The extension is added only when the name has none, whatever its case. A dot in a folder
    // name, as in out.d, does not count as one.
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(WithDefaultExtension(chosen, "csv"), std::filesystem::path(expected)) << chosen;
}

}  // namespace
}  // namespace imagotwin
