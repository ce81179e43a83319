/*
 * Tests reading and writing the application settings against an in-memory store that keeps keys
 * per section and logs each write in order. LoadSettings turns stored text into AppSettings with
 * defaults and clamped ranges, and SaveSettings writes every key back in a fixed order. The
 * column-width, window and language helpers each use their own sections. The bar-separated list
 * format, the conversion of settings into a SearchRequest and the method list shown to the user
 * are checked as well. Each case builds a fresh store, so only the keys it sets differ from an
 * empty file.
 */
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <climits>

#include "ui/memory_settings_store.h"
#include "ui/expect_same_settings.h"

namespace imagotwin {
namespace {

using test::MemorySettingsStore;
using test::StoreWrite;

// Converts to UTF-8 strings so that list comparisons print readably on failure.
std::vector<std::string> utf8List(const std::vector<UiString>& items) {
    std::vector<std::string> out;
    for (const UiString& s : items) out.push_back(utf8FromUiString(s));
    return out;
}

// Builds UiString lists from UTF-8 literals, which lets the cases hold non-ASCII paths.
std::vector<UiString> uiList(const std::vector<std::string>& items) {
    std::vector<UiString> out;
    for (const std::string& s : items) out.push_back(uiStringFromUtf8(s));
    return out;
}

// With no key stored, every field takes its default; the loop covers the boolean flags that
// default to off.
TEST(LoadSettings, EmptyFileGivesTheDefaults) {
    MemorySettingsStore store;
    AppSettings s = LoadSettings(store);
    EXPECT_EQ(s.algo, "dhash");
    EXPECT_EQ(s.theme, 0);
    EXPECT_EQ(s.hashSize, 16);
    EXPECT_EQ(s.thumbW, 40);
    EXPECT_EQ(s.thumbH, 40);
    EXPECT_EQ(s.threshold, 75);
    EXPECT_EQ(s.updateMode, 0);
    EXPECT_TRUE(s.cache);
    for (bool flag : {s.includeFlat, s.rot, s.mirror, s.sameName, s.sameExt, s.sameDims, s.sameOri, s.sameAsp,
                      s.exact, s.recursive})
        EXPECT_FALSE(flag);
    EXPECT_TRUE(s.ignore.empty());
    EXPECT_TRUE(s.folders.empty());
}

// One clamping case. A pointer to the int member lets a single loop check different fields through
// s.*field.
struct IntCase {
    const char* key;
    const char* stored;
    int AppSettings::*field;
    int expected;
};

// The cases mark out each range: threshold 0 to 100, thumbnail sides 10 to 300, hash size 8 to 64,
// theme 0 to 2 and update mode up to 2. Values inside a range stay as stored, and "abc" reads as 0
// and is raised to the hash-size minimum of 8.
TEST(LoadSettings, ClampsEveryIntegerIntoItsRange) {
    const IntCase cases[] = {
        {"threshold", "150", &AppSettings::threshold, 100},
        {"threshold", "-5", &AppSettings::threshold, 0},
        {"threshold", "42", &AppSettings::threshold, 42},
        {"thumbW", "5", &AppSettings::thumbW, 10},
        {"thumbW", "301", &AppSettings::thumbW, 300},
        {"thumbH", "9", &AppSettings::thumbH, 10},
        {"thumbH", "120", &AppSettings::thumbH, 120},
        {"hashSize", "12", &AppSettings::hashSize, 12},  // not an offered size, but within range
        {"hashSize", "4", &AppSettings::hashSize, 8},
        {"hashSize", "128", &AppSettings::hashSize, 64},
        {"hashSize", "abc", &AppSettings::hashSize, 8},  // non-numeric reads as 0, then clamps
        {"theme", "7", &AppSettings::theme, 2},
        {"theme", "-1", &AppSettings::theme, 0},
        {"updateMode", "3", &AppSettings::updateMode, 2},
        {"updateMode", "1", &AppSettings::updateMode, 1},
    };
    for (const IntCase& c : cases) {
        // A new store per case keeps the keys of earlier cases out of this load.
        MemorySettingsStore store;
        store.set("app", c.key, c.stored);
        AppSettings s = LoadSettings(store);
        EXPECT_EQ(s.*c.field, c.expected) << c.key << "=" << c.stored;
    }
}

// A stored boolean is true for any non-zero integer, 2 and -1 included. Text such as "no" reads as
// 0 and so as false.
TEST(LoadSettings, BooleansAreAnyNonZeroInteger) {
    const struct {
        const char* key;
        const char* stored;
        bool AppSettings::*field;
        bool expected;
    } cases[] = {
        {"cache", "0", &AppSettings::cache, false},
        {"cache", "no", &AppSettings::cache, false},
        {"exact", "1", &AppSettings::exact, true},
        {"exact", "2", &AppSettings::exact, true},
        {"recursive", "-1", &AppSettings::recursive, true},
        {"mirror", "1", &AppSettings::mirror, true},
        {"sameAsp", "1", &AppSettings::sameAsp, true},
        {"includeFlat", "0", &AppSettings::includeFlat, false},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        store.set("app", c.key, c.stored);
        EXPECT_EQ(LoadSettings(store).*c.field, c.expected) << c.key << "=" << c.stored;
    }
}

// The method is taken only when the stored text equals a known key exactly. Case differences,
// surrounding spaces, a non-ASCII letter, the empty string and keys that are not methods ("hash",
// "exact") all fall back to dhash.
TEST(LoadSettings, TakesOnlyExactMethodKeys) {
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"hash", "dhash"},         {"DHASH", "dhash"},      {"pHash", "dhash"},   {"phash", "phash"},
        {"levenshtein", "levenshtein"}, {"sift", "sift"},  {"mssim", "mssim"},   {"exact", "dhash"},
        {"", "dhash"},             {" ahash", "dhash"},     {"ahash ", "dhash"},  {"ähash", "dhash"},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        store.set("app", "algo", c.stored);
        EXPECT_EQ(LoadSettings(store).algo, c.expected) << "stored '" << c.stored << "'";
    }
}

// updateHost keeps any non-empty stored value verbatim, a port included. It falls back to its
// default when the key is missing or empty.
TEST(LoadSettings, UpdateHostIsReadButNeverWritten) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::string host;
    } cases[] = {
        {"missing key", std::nullopt, "imagotwin.example"},
        {"empty value", "", "imagotwin.example"},
        {"host with port", "localhost:8443", "localhost:8443"},
        {"other host", "updates.example.org", "updates.example.org"},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        if (c.stored) store.set("app", "updateHost", *c.stored);
        const AppSettings s = LoadSettings(store);
        EXPECT_EQ(utf8FromUiString(s.updateHost), c.host) << c.name;
        // After saving, the recorded writes are scanned: whatever was loaded, no write targets
        // updateHost.
        SaveSettings(store, s, 1, std::nullopt);
        for (const StoreWrite& w : store.writes) EXPECT_NE(w.key, "updateHost") << c.name;
    }
}

// Items are split at each bar and empty ones are dropped, so leading, trailing and doubled bars
// add nothing, and non-ASCII text passes through. Joining writes every item followed by a bar, so
// the result ends in one, and an empty list joins to an empty string.
TEST(SettingsList, SplitsAtBarsAndDropsEmptyItems) {
    const struct {
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {"|||", {}},
        {"a||b|", {"a", "b"}},
        {"C:\\Fotos|", {"C:\\Fotos"}},
        {"C:\\Fotos", {"C:\\Fotos"}},
        {"|D:\\Ürlaub 2024\\写真|E:\\x|", {"D:\\Ürlaub 2024\\写真", "E:\\x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8List(splitSettingsList(uiStringFromUtf8(c.value))), c.expected) << c.value;
    }
    EXPECT_EQ(utf8FromUiString(joinSettingsList(uiList({"C:\\a", "D:\\Ü"}))), "C:\\a|D:\\Ü|");
    EXPECT_EQ(joinSettingsList({}), UiString());
}

// The ignore list lives in app/ignore and the folder list in folders/list; both use the bar
// format.
TEST(LoadSettings, ReadsBothListsFromTheirSections) {
    MemorySettingsStore store;
    store.set("app", "ignore", "a||b|");
    store.set("folders", "list", "C:\\Bilder|D:\\Фото|");
    AppSettings s = LoadSettings(store);
    EXPECT_EQ(utf8List(s.ignore), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(utf8List(s.folders), (std::vector<std::string>{"C:\\Bilder", "D:\\Фото"}));
}

// The first value is 5000 + 1 + 5000 + 1 = 10002 units long, so the read ends inside the run of
// b's. That fragment has no closing bar and is dropped, which leaves only the a's.
TEST(LoadSettings, ListCutByTheReadBufferLosesOnlyItsIncompleteLastItem) {
    // 8191 units come back; the value is longer, so the item that straddles
    // the cut must not turn into a folder of its own.
    UiString first(5000, 'a');
    UiString second(5000, 'b');
    MemorySettingsStore store;
    store.setRaw("app", "ignore", first + UiChar('|') + second + UiChar('|'));
    AppSettings s = LoadSettings(store);
    ASSERT_EQ(s.ignore.size(), 1u);
    EXPECT_EQ(s.ignore[0], first);

    // A value that fills the buffer exactly and ends in a bar is complete.
    UiString exact(kListBufferUnits - 2, 'c');
    // kListBufferUnits - 2 c's plus the bar make a value one unit shorter than the buffer. It ends
    // in a bar, so its last item counts as complete and is kept.
    store.setRaw("folders", "list", exact + UiChar('|'));
    s = LoadSettings(store);
    ASSERT_EQ(s.folders.size(), 1u);
    EXPECT_EQ(s.folders[0], exact);
}

// Every field that is not an on/off flag differs from its default, the flags are mixed on and off,
// and the paths are non-ASCII. A field lost on save or load therefore shows up in the round trip.
AppSettings unusualSettings() {
    AppSettings s;
    s.algo = "ssim";
    s.theme = 2;
    s.hashSize = 32;
    s.includeFlat = true;
    s.rot = true;
    s.mirror = false;
    s.sameName = true;
    s.sameExt = false;
    s.sameDims = true;
    s.sameOri = false;
    s.sameAsp = true;
    s.thumbW = 120;
    s.thumbH = 90;
    s.cache = false;
    s.exact = true;
    s.recursive = true;
    s.threshold = 33;
    s.updateMode = 1;
    s.ignore = uiList({"C:\\tmp", "D:\\Ærø\\ignorieren"});
    s.folders = uiList({"E:\\照片", "F:\\Фото"});
    return s;
}

// The store logs writes in call order, so comparing the whole log fixes order, section, key and
// text at once. Flags are written as 0 or 1 and lists with a trailing bar; the language index goes
// under options, the folder list comes after it and the window rectangle comes last. A one-item
// folder list shows that a single item still gets its bar.
TEST(SaveSettings, WritesEveryKeyInTheFileOrder) {
    MemorySettingsStore store;
    // The fields are left, top, right, bottom and maximized, as LoadWindowRect returns them. The
    // negative left is written unchanged.
    WindowRectSetting window{-1200, 40, 300, 900, true};
    AppSettings s = unusualSettings();
    s.folders = uiList({"E:\\照片"});
    SaveSettings(store, s, 7, window);
    const std::vector<StoreWrite> expected = {
        {"app", "updateMode", "1"},     {"app", "algo", "ssim"},      {"app", "theme", "2"},
        {"app", "hashSize", "32"},      {"app", "includeFlat", "1"},  {"app", "rot", "1"},
        {"app", "mirror", "0"},         {"app", "sameName", "1"},     {"app", "sameExt", "0"},
        {"app", "sameDims", "1"},       {"app", "sameOri", "0"},      {"app", "sameAsp", "1"},
        {"app", "thumbW", "120"},       {"app", "thumbH", "90"},      {"app", "cache", "0"},
        {"app", "exact", "1"},          {"app", "recursive", "1"},    {"app", "threshold", "33"},
        {"app", "ignore", "C:\\tmp|D:\\Ærø\\ignorieren|"},
        {"options", "Language", "7"},
        {"folders", "list", "E:\\照片|"},
        {"window", "left", "-1200"},    {"window", "top", "40"},      {"window", "right", "300"},
        {"window", "bottom", "900"},    {"window", "maximized", "1"},
    };
    EXPECT_EQ(store.writes, expected);
}

// With no window rectangle, nothing goes to the window section. The folder list is still written,
// empty, as the last key.
TEST(SaveSettings, WithoutAWindowLeavesTheRectangleAlone) {
    MemorySettingsStore store;
    SaveSettings(store, AppSettings{}, 1, std::nullopt);
    for (const StoreWrite& w : store.writes) EXPECT_NE(w.section, "window") << w.key;
    ASSERT_FALSE(store.writes.empty());
    EXPECT_EQ(store.writes.back(), (StoreWrite{"folders", "list", ""}));
}

// Saves the unusual settings with language 30 and a window, then loads each part back through its
// own reader.
TEST(SaveSettings, RoundTripKeepsEveryValue) {
    MemorySettingsStore store;
    AppSettings saved = unusualSettings();
    SaveSettings(store, saved, 30, WindowRectSetting{10, 20, 810, 620, false});
    AppSettings loaded = LoadSettings(store);
    test::expectSameSettings(loaded, saved);
    EXPECT_EQ(LoadLanguageSetting(store), 30);
    WindowRectSetting r = LoadWindowRect(store);
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom, r.maximized), std::make_tuple(10, 20, 810, 620, false));
}

// An empty store gives INT_MIN for left and top, 0 for right and bottom, not maximized, and five
// widths of 100. Saving writes the widths unchanged, 5 and 4001 included, and loading clamps them
// to 20 to 4000, so 5 becomes 20 and 4001 becomes 4000.
TEST(WindowAndColumns, DefaultsAndClamps) {
    MemorySettingsStore store;
    WindowRectSetting r = LoadWindowRect(store);
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom, r.maximized),
              std::make_tuple(INT_MIN, INT_MIN, 0, 0, false));
    EXPECT_EQ(LoadColumnWidths(store), (std::array<int, 5>{100, 100, 100, 100, 100}));

    SaveColumnWidths(store, {5, 250, 4001, 20, 4000});
    EXPECT_EQ(store.writes.front(), (StoreWrite{"resultcols", "col0", "5"}));
    EXPECT_EQ(store.writes.back(), (StoreWrite{"resultcols", "col4", "4000"}));
    EXPECT_EQ(LoadColumnWidths(store), (std::array<int, 5>{20, 250, 4000, 20, 4000}));
}

// Whether the user ever stored a width decides between their widths and
// widths fitted to the list.
TEST(WindowAndColumns, StoredWidthsOnlyWhenTheFileHoldsOne) {
    // LoadStoredColumnWidths gives no value unless at least one colN key exists in resultcols.
    // Once one does, the others take the default 100 and every width is clamped to 20 to 4000. So
    // "wide" (read as 0) and INT_MIN give 20, and INT_MAX gives 4000.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        std::optional<std::array<int, 5>> expected;
    } cases[] = {
        {"none stored", {}, std::nullopt},
        {"one stored, the others default", {{"col3", "140"}}, std::array<int, 5>{100, 100, 100, 140, 100}},
        {"clamped like any width", {{"col0", "5"}, {"col4", "9000"}}, std::array<int, 5>{20, 100, 100, 100, 4000}},
        {"not a number reads as 0", {{"col1", "wide"}}, std::array<int, 5>{100, 20, 100, 100, 100}},
        {"the lowest integer", {{"col2", "-2147483648"}}, std::array<int, 5>{100, 100, 20, 100, 100}},
        {"the highest integer", {{"col2", "2147483647"}}, std::array<int, 5>{100, 100, 4000, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore store;
        store.set("app", "col0", "300");  // another section's key is not a width
        for (const auto& [key, value] : c.keys) store.set("resultcols", key, value);
        EXPECT_EQ(LoadStoredColumnWidths(store), c.expected);
    }
}

// Only indexes 0 to 36 are taken; a missing key, -1 or 37 give no value.
TEST(LanguageSetting, OnlyALanguageIndexCounts) {
    const struct {
        const char* stored;
        std::optional<int> expected;
    } cases[] = {{nullptr, std::nullopt}, {"-1", std::nullopt}, {"37", std::nullopt},
                 {"0", 0},                {"36", 36},           {"5", 5}};
    for (const auto& c : cases) {
        MemorySettingsStore store;
        if (c.stored) store.set("Options", "Language", c.stored);  // the section name's case does not matter
        EXPECT_EQ(LoadLanguageSetting(store), c.expected) << (c.stored ? c.stored : "missing");
    }
}

// The threshold becomes a float (33 becomes 33.0), and rot without mirror gives 4 variants. With
// the cache on, the given path is passed through, and folder and ignore entries become filesystem
// paths one by one.
TEST(SearchRequestFromSettings, CopiesAndDerivesEveryField) {
    AppSettings s = unusualSettings();
    s.exact = false;
    s.cache = true;
    const std::filesystem::path cache = std::filesystem::path("appdata") / "Duplora" / "features.cache";
    SearchRequest r = searchRequestFromSettings(s, cache);
    EXPECT_EQ(r.algo, "ssim");
    EXPECT_EQ(r.threshold, 33.0f);
    EXPECT_EQ(r.hashSize, 32);
    EXPECT_EQ(r.variants, 4);
    EXPECT_TRUE(r.recursive);
    EXPECT_TRUE(r.includeFlat);
    EXPECT_TRUE(r.sameName);
    EXPECT_FALSE(r.sameExt);
    EXPECT_TRUE(r.sameDims);
    EXPECT_FALSE(r.sameOri);
    EXPECT_TRUE(r.sameAsp);
    EXPECT_EQ(r.cachePath, cache);
    EXPECT_EQ(r.thumbW, 120);
    EXPECT_EQ(r.thumbH, 90);
    ASSERT_EQ(r.folders.size(), 2u);
    EXPECT_EQ(r.folders[0], std::filesystem::path(s.folders[0]));
    EXPECT_EQ(r.folders[1], std::filesystem::path(s.folders[1]));
    ASSERT_EQ(r.ignore.size(), 2u);
    EXPECT_EQ(r.ignore[1], std::filesystem::path(s.ignore[1]));
}

// Variants are 1 with neither rot nor mirror, 4 with rot only, and 8 whenever mirror is on. Exact
// mode replaces the chosen method by "exact" and keeps the variant count. With the cache off, the
// cache path stays empty.
TEST(SearchRequestFromSettings, ModeVariantsAndCache) {
    const struct {
        bool exact, rot, mirror, cache;
        const char* algo;
        int variants;
        bool hasCache;
    } cases[] = {
        {false, false, false, true, "mse", 1, true},
        {false, true, false, true, "mse", 4, true},
        {false, false, true, false, "mse", 8, false},
        {false, true, true, false, "mse", 8, false},
        {true, true, true, true, "exact", 8, true},
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.algo = "mse";
        s.exact = c.exact;
        s.rot = c.rot;
        s.mirror = c.mirror;
        s.cache = c.cache;
        SearchRequest r = searchRequestFromSettings(s, "features.cache");
        SCOPED_TRACE(testing::Message() << "exact=" << c.exact << " rot=" << c.rot << " mirror=" << c.mirror
                                        << " cache=" << c.cache);
        EXPECT_EQ(r.algo, c.algo);
        EXPECT_EQ(r.variants, c.variants);
        EXPECT_EQ(r.cachePath.empty(), !c.hasCache);
    }
}

// The method list comes from the method table; what the user sees must stay
// the documented list: these keys, in this order, with strings 2 to 14.
TEST(MethodChoices, TheMethodTableInTheDocumentedOrderWithItsLabels) {
    // The labels are compared in English, so the current language is saved, switched and set back
    // at the end.
    const int saved = currentUiLanguage();
    setCurrentUiLanguage(kEnglish);
    const struct {
        const char* key;
        const char* label;
    } documented[] = {
        {"dhash", "dHash – Difference Hash (fast, recommended)"},
        {"ahash", "aHash – Average Hash"},
        {"vhash", "vHash – Vertical Gradient"},
        {"ddhash", "ddHash – Double Gradient (horizontal + vertical)"},
        {"mhash", "mHash – Median Hash"},
        {"bhash", "bHash – Blockhash"},
        {"phash", "pHash – Perceptual Hash (DCT, 64 bit)"},
        {"mse", "MSE (Mean Squared Error)"},
        {"mae", "MAE (Mean Absolute Error)"},
        {"ssim", "SSIM"},
        {"mssim", "MSSIM"},
        {"levenshtein", "Levenshtein (slow)"},
        {"sift", "Sift3"},
    };
    // The count is asserted first so the loop never indexes past MethodChoices().
    ASSERT_EQ(MethodChoices().size(), std::size(documented));
    for (size_t i = 0; i < std::size(documented); ++i) {
        SCOPED_TRACE(documented[i].key);
        EXPECT_EQ(MethodChoices()[i].key, documented[i].key);
        // Label string ids run with the position, from 2 for the first method to 14 for the
        // thirteenth.
        EXPECT_EQ(MethodChoices()[i].labelId, static_cast<int>(i) + 2);
        EXPECT_EQ(utf8FromUiString(methodChoiceLabel(MethodChoices()[i])), documented[i].label);
        // methodChoiceIndex is the inverse: a key maps to its position, and keys not in the table,
        // such as "hash" or "exact", give -1.
        EXPECT_EQ(methodChoiceIndex(documented[i].key), static_cast<int>(i));
    }
    EXPECT_EQ(methodChoiceIndex("hash"), -1);
    EXPECT_EQ(methodChoiceIndex("exact"), -1);
    // A method without a label string of its own is listed by its key.
    EXPECT_EQ(utf8FromUiString(methodChoiceLabel({"newhash", -1})), "newhash");
    setCurrentUiLanguage(saved);
}

}  // namespace
}  // namespace imagotwin
