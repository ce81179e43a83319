// The texts of a search run: phase labels, the progress line and bar, and the
// "No duplicates found" message in every count combination and language.
#include "ui/search_run.h"

#include <gtest/gtest.h>

#include "engine/pipeline.h"

namespace imagotwin {
namespace {

// Comparing as UTF-8 makes a failure print readable text.
std::string utf8(const UiString& s) { return utf8FromUiString(s); }

// Sets a UI language for one scope and restores the previous one in its destructor. A language set
// later inside the scope, or an expectation that fails, cannot carry over into other tests.
class InLanguage {
public:
    explicit InLanguage(int language) : saved_(currentUiLanguage()) { setCurrentUiLanguage(language); }
    ~InLanguage() { setCurrentUiLanguage(saved_); }

private:
    int saved_;
};

TEST(SearchProgress, EveryEnginePhaseHasItsLabelAndUnknownKeysShowLiterally) {
    InLanguage english(kEnglish);
    const struct {
        const char* key;
        uint64_t current, total;
        const char* expected;
    } cases[] = {
        {kPhaseDiscover, 0, 0, "Finding files"},
        {kPhaseAnalyse, 12, 340, "Analyzing: 12 / 340"},
        {kPhaseIndex, 0, 5000, "Index: 0 / 5000"},
        {kPhaseCompare, 4999, 5000, "Comparing: 4999 / 5000"},
        {kPhaseGroup, 0, 18446744073709551615ull, "Grouping: 0 / 18446744073709551615"},
        {"Sortiere", 3, 9, "Sortiere: 3 / 9"},  // a key the window does not know
        {"Größe", 0, 0, "Größe"},                 // shown as the UTF-8 it is
        {nullptr, 0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(searchProgressText(c.key, c.current, c.total)), c.expected) << (c.key ? c.key : "(none)");
}

TEST(SearchProgress, PhaseLabelsFollowTheLanguage) {
    InLanguage german(0);
    EXPECT_EQ(utf8(searchProgressText(kPhaseAnalyse, 1, 2)), "Analysiere: 1 / 2");
    // This change is also undone when the guard leaves scope.
    setCurrentUiLanguage(11);
    // The label must match text 46 in language 11, not the English one.
    EXPECT_EQ(utf8(phaseText(kPhaseDiscover)), utf8(UiTextIn(11, 46)));
    EXPECT_NE(utf8(phaseText(kPhaseDiscover)), "Finding files");
}

TEST(SearchProgress, BarRangeAndPosition) {
    const struct {
        uint64_t current, total;
        ProgressBarState expected;
    } cases[] = {
        {0, 0, {1, 0}},    // no total yet: an empty bar, never a zero range
        {7, 0, {1, 0}},
        {3, 10, {10, 3}},
        {12, 10, {10, 10}},  // a count past the total stays at the end
        {uint64_t(1) << 32, uint64_t(1) << 33, {1 << 30, 1 << 29}},  // scaled into 32-bit range
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchProgressBar(c.current, c.total), c.expected) << c.current << " of " << c.total;
}

// Sets only the counts the message reads. The file count is the size of the resized files vector.
SearchResult resultWith(size_t files, uint64_t unreadable, uint64_t flat, uint64_t cached) {
    SearchResult r;
    r.files.resize(files);
    r.unreadable = unreadable;
    r.singleColourSkipped = flat;
    r.fromCache = cached;
    return r;
}

TEST(NoDuplicatesMessage, EveryCountCombination) {
    InLanguage english(kEnglish);
    const char* head = "No duplicates found.\n\n";
    const struct {
        const char* name;
        size_t files;
        uint64_t unreadable, flat, cached;
        const char* tail;
    } cases[] = {
        {"checked only", 12, 0, 0, 0, "12 images checked."},
        {"none at all", 0, 0, 0, 0, "0 images checked."},
        {"unreadable", 12, 3, 0, 0, "12 images checked, 3 unreadable."},
        {"single-colour", 12, 0, 2, 0, "12 images checked, 2 single-colour images skipped."},
        {"cache", 12, 0, 0, 9, "12 images checked, 9 from cache."},
        {"unreadable and cache", 5, 1, 0, 4, "5 images checked, 1 unreadable, 4 from cache."},
        {"single-colour and cache", 5, 0, 1, 4, "5 images checked, 1 single-colour images skipped, 4 from cache."},
        {"unreadable and single-colour", 5, 2, 1, 0, "5 images checked, 2 unreadable, 1 single-colour images skipped."},
        {"all three", 7, 1, 2, 3, "7 images checked, 1 unreadable, 2 single-colour images skipped, 3 from cache."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(noDuplicatesText(resultWith(c.files, c.unreadable, c.flat, c.cached))),
                  std::string(head) + c.tail)
            << c.name;
}

TEST(NoDuplicatesMessage, EndsWithTheLanguagesOwnFullStop) {
    const struct {
        int language;
        const char* name;
        const char* end;
    } cases[] = {
        {0, "German", "."},  {11, "Japanese", "\u3002"}, {8, "Chinese (Simplified)", "\u3002"},
        {10, "Hindi", "\u0964"}, {21, "Bengali", "\u0964"}, {20, "Urdu", "\u06D4"},
        {14, "Arabic", "."}, {32, "Thai", ""},  // Thai ends a sentence without a mark
    };
    for (const auto& c : cases) {
        InLanguage language(c.language);
        const std::string text = utf8(noDuplicatesText(resultWith(4, 1, 0, 2)));
        // Builds the expected text from the same UI texts and counts plus the language's sentence
        // end. The test checks how the parts are put together and how the text ends, without
        // pinning every translation.
        const std::string expected = utf8(FormatUiText(55, 4u)) + utf8(FormatUiText(56, 1u)) +
                                     utf8(FormatUiText(58, 2u)) + c.end;
        EXPECT_EQ(text, expected) << c.name;
    }
}

}  // namespace
}  // namespace imagotwin
