/*
 * Moves AppSettings to and from a SettingsStore, one key per field: integers are clamped to their
 * ranges, flags are written as "1" or "0" and read back as non-zero, and folder lists are joined
 * with "|" and split again. Method keys are checked against MethodChoices(), which is built once
 * from the method table. Column widths, the window rectangle and the language sit in their own
 * sections. searchRequestFromSettings then turns the loaded model into the engine's request.
 */
#include "ui/settings.h"

#include "methods/method_table.h"

namespace imagotwin {

namespace {

UiString uiNumber(int v) {
    // Digits and "-" are ASCII, so widening each char gives the same text unit for unit.
    std::string s = std::to_string(v);
    return UiString(s.begin(), s.end());
}

UiStringView uiBool(bool v) { return v ? IMAGOTWIN_UI_TEXT("1") : IMAGOTWIN_UI_TEXT("0"); }

bool readBool(SettingsStore& store, const char* section, const char* key, bool def) {
    // Any non-zero number reads as true ("2" included); SaveSettings writes it back as "1".
    return store.readInt(section, key, def ? 1 : 0) != 0;
}

int readClamped(SettingsStore& store, const char* key, int def, IntRange range) {
    return range.clamp(store.readInt("app", key, def));
}

// A list longer than the read buffer comes back cut; its last item may then be
// a fragment of a path (which could name another, existing folder), so it is
// dropped. A complete value always ends in "|".
std::vector<UiString> readList(SettingsStore& store, const char* section, const char* key) {
    UiString value = store.readString(section, key, kListBufferUnits);
    // readString returns at most 8191 units here. A value of that length not ending in "|" is cut
    // after its last "|", so "a|b|c:\\Pho" keeps "a|b|"; with no "|" at all nothing is kept. A
    // full-length value that does end in "|" is kept whole.
    if (value.size() >= static_cast<size_t>(kListBufferUnits - 1) && value.back() != '|') {
        size_t bar = value.rfind('|');
        value.resize(bar == UiString::npos ? 0 : bar + 1);
    }
    return splitSettingsList(value);
}

}  // namespace

std::span<const MethodChoice> MethodChoices() {
    // A function-local static, so the list is built on the first call and shared by every later
    // one.
    static const std::vector<MethodChoice> choices = [] {
        std::vector<MethodChoice> list;
        for (const MethodInfo& m : methodTable()) {
            const int row = static_cast<int>(list.size());
            // The first 13 rows get label ids 2 to 14; any row after them gets -1 and shows its
            // key.
            list.push_back({m.key, row < kMethodLabelCount ? kFirstMethodLabelId + row : -1});
        }
        return list;
    }();
    return choices;
}

UiString methodChoiceLabel(const MethodChoice& choice) {
    return choice.labelId >= 0 ? UiString(UiText(choice.labelId)) : uiStringFromUtf8(choice.key);
}

int methodChoiceIndex(std::string_view key) {
    const std::span<const MethodChoice> choices = MethodChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        if (key == choices[i].key) return static_cast<int>(i);
    }
    return -1;
}

std::string normaliseMethodKey(UiStringView stored) {
    std::string key;
    for (UiChar c : stored) {
        // A single unit at 0x80 or above rejects the whole key, so the narrowing cast below only
        // ever sees ASCII.
        if (c >= 0x80) return "dhash";
        key.push_back(static_cast<char>(c));
    }
    if (key == "hash") return "dhash";
    // Case matters: "DHash" is not a choice and gives "dhash".
    return methodChoiceIndex(key) >= 0 ? key : "dhash";
}

UiString joinSettingsList(const std::vector<UiString>& items) {
    UiString out;
    for (const UiString& item : items) {
        out += item;
        out.push_back('|');
    }
    return out;
}

std::vector<UiString> splitSettingsList(UiStringView value) {
    std::vector<UiString> items;
    size_t start = 0;
    // Empty items are skipped and a last item without a trailing "|" is kept: "a||b|" and "a|b"
    // both give "a", "b"; an empty value gives no items.
    while (start <= value.size()) {
        size_t bar = value.find('|', start);
        size_t end = bar == UiStringView::npos ? value.size() : bar;
        if (end > start) items.emplace_back(value.substr(start, end - start));
        if (bar == UiStringView::npos) break;
        start = bar + 1;
    }
    return items;
}

AppSettings LoadSettings(SettingsStore& store) {
    // Each read passes the field's default from AppSettings, so a missing key leaves that default
    // in place.
    AppSettings s;
    s.algo = normaliseMethodKey(store.readString("app", "algo", kAlgoBufferUnits));
    s.theme = readClamped(store, "theme", s.theme, kThemeRange);
    s.hashSize = readClamped(store, "hashSize", s.hashSize, kHashSizeRange);
    s.includeFlat = readBool(store, "app", "includeFlat", s.includeFlat);
    s.rot = readBool(store, "app", "rot", s.rot);
    s.mirror = readBool(store, "app", "mirror", s.mirror);
    s.sameName = readBool(store, "app", "sameName", s.sameName);
    s.sameExt = readBool(store, "app", "sameExt", s.sameExt);
    s.sameDims = readBool(store, "app", "sameDims", s.sameDims);
    s.sameOri = readBool(store, "app", "sameOri", s.sameOri);
    s.sameAsp = readBool(store, "app", "sameAsp", s.sameAsp);
    s.thumbW = readClamped(store, "thumbW", s.thumbW, kThumbRange);
    s.thumbH = readClamped(store, "thumbH", s.thumbH, kThumbRange);
    s.cache = readBool(store, "app", "cache", s.cache);
    s.exact = readBool(store, "app", "exact", s.exact);
    s.recursive = readBool(store, "app", "recursive", s.recursive);
    s.threshold = readClamped(store, "threshold", s.threshold, kThresholdRange);
    s.updateMode = readClamped(store, "updateMode", s.updateMode, kUpdateModeRange);
    UiString host = store.readString("app", "updateHost", kUpdateHostBufferUnits);
    if (!host.empty()) s.updateHost = std::move(host);
    s.ignore = readList(store, "app", "ignore");
    s.folders = readList(store, "folders", "list");
    return s;
}

void SaveSettings(SettingsStore& store, const AppSettings& s, int language,
                  const std::optional<WindowRectSetting>& window) {
    // updateHost is never written, so whatever host the file holds survives a save.
    auto num = [&](const char* section, const char* key, int v) { store.writeString(section, key, uiNumber(v)); };
    auto flag = [&](const char* key, bool v) { store.writeString("app", key, uiBool(v)); };
    num("app", "updateMode", s.updateMode);
    store.writeString("app", "algo", UiString(s.algo.begin(), s.algo.end()));
    num("app", "theme", s.theme);
    num("app", "hashSize", s.hashSize);
    flag("includeFlat", s.includeFlat);
    flag("rot", s.rot);
    flag("mirror", s.mirror);
    flag("sameName", s.sameName);
    flag("sameExt", s.sameExt);
    flag("sameDims", s.sameDims);
    flag("sameOri", s.sameOri);
    flag("sameAsp", s.sameAsp);
    num("app", "thumbW", s.thumbW);
    num("app", "thumbH", s.thumbH);
    flag("cache", s.cache);
    flag("exact", s.exact);
    flag("recursive", s.recursive);
    num("app", "threshold", s.threshold);
    store.writeString("app", "ignore", joinSettingsList(s.ignore));
    num("options", "Language", language);
    store.writeString("folders", "list", joinSettingsList(s.folders));
    if (window) {
        num("window", "left", window->left);
        num("window", "top", window->top);
        num("window", "right", window->right);
        num("window", "bottom", window->bottom);
        store.writeString("window", "maximized", uiBool(window->maximized));
    }
}

void SaveColumnWidths(SettingsStore& store, const std::array<int, kResultColumnCount>& widths) {
    for (int i = 0; i < kResultColumnCount; ++i) {
        std::string key = "col" + std::to_string(i);
        store.writeString("resultcols", key.c_str(), uiNumber(widths[static_cast<size_t>(i)]));
    }
}

std::array<int, kResultColumnCount> LoadColumnWidths(SettingsStore& store) {
    std::array<int, kResultColumnCount> widths{};
    for (int i = 0; i < kResultColumnCount; ++i) {
        std::string key = "col" + std::to_string(i);
        // A missing key reads as 100; a stored 5 is clamped up to 20 and 9000 down to 4000.
        widths[static_cast<size_t>(i)] = kColumnWidthRange.clamp(store.readInt("resultcols", key.c_str(), kDefaultColumnWidth));
    }
    return widths;
}

std::optional<std::array<int, kResultColumnCount>> LoadStoredColumnWidths(SettingsStore& store) {
    for (int i = 0; i < kResultColumnCount; ++i) {
        const std::string key = "col" + std::to_string(i);
        // A key is missing exactly when two different defaults both come back.
        constexpr int kOne = INT32_MIN, kOther = INT32_MAX;
        // One present key is enough to load all five; the missing ones then come back as 100,
        // clamped like the rest.
        if (store.readInt("resultcols", key.c_str(), kOne) != kOne ||
            store.readInt("resultcols", key.c_str(), kOther) != kOther)
            return LoadColumnWidths(store);
    }
    return std::nullopt;
}

WindowRectSetting LoadWindowRect(SettingsStore& store) {
    WindowRectSetting r;
    // Missing keys keep the defaults, so left and top stay INT32_MIN as the "never saved" mark.
    r.left = store.readInt("window", "left", r.left);
    r.top = store.readInt("window", "top", r.top);
    r.right = store.readInt("window", "right", r.right);
    r.bottom = store.readInt("window", "bottom", r.bottom);
    r.maximized = readBool(store, "window", "maximized", r.maximized);
    return r;
}

std::optional<int> LoadLanguageSetting(SettingsStore& store) {
    // The default -1 lies outside 0 to kUiLanguageCount - 1, so a missing key gives nothing.
    int v = store.readInt("options", "Language", -1);
    if (v < 0 || v >= kUiLanguageCount) return std::nullopt;
    return v;
}

SearchRequest searchRequestFromSettings(const AppSettings& s, const std::filesystem::path& defaultCachePath) {
    SearchRequest r;
    r.folders.assign(s.folders.begin(), s.folders.end());
    r.ignore.assign(s.ignore.begin(), s.ignore.end());
    r.recursive = s.recursive;
    // "exact" replaces the chosen method whenever the exact setting is on, whatever algo holds.
    r.algo = s.exact ? "exact" : s.algo;
    r.threshold = static_cast<float>(s.threshold);
    r.hashSize = s.hashSize;
    // Mirroring gives 8 variants even when rot is off; rot alone gives 4, neither gives 1.
    r.variants = s.mirror ? 8 : s.rot ? 4 : 1;
    r.sameName = s.sameName;
    r.sameExt = s.sameExt;
    r.sameDims = s.sameDims;
    r.sameOri = s.sameOri;
    r.sameAsp = s.sameAsp;
    r.includeFlat = s.includeFlat;
    // With the cache off, cachePath keeps whatever value SearchRequest starts with.
    if (s.cache) r.cachePath = defaultCachePath;
    r.thumbW = s.thumbW;
    r.thumbH = s.thumbH;
    return r;
}

}  // namespace imagotwin
