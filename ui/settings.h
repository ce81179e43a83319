// The settings model of the program, how it is read from and written to the
// settings file, and the search request built from it.
//
// The file is an INI file of UTF-16 text (Settings\Settings.ini beside the
// program). This header is portable: it talks to the file through a
// SettingsStore, which on Windows is the private-profile functions
// (settings_win.h) and in tests an in-memory store.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search_types.h"
#include "ui/ui_text.h"
#include "updater/update_paths.h"

namespace imagotwin {

// The model, one instance owned by the window thread. Field names are the
// settings keys. The language is not here: it is the current UI language
// (ui_text.h), written to [options] Language by SaveSettings.
struct AppSettings {
    std::string algo = "dhash";  // one of the MethodChoices() keys
    int theme = 0;               // 0 follow Windows, 1 light, 2 dark
    int hashSize = 16;           // 8 to 64
    bool includeFlat = false;
    bool rot = false;
    bool mirror = false;
    bool sameName = false;
    bool sameExt = false;
    bool sameDims = false;
    bool sameOri = false;
    bool sameAsp = false;
    int thumbW = 40;  // 10 to 300
    int thumbH = 40;  // 10 to 300
    bool cache = true;
    bool exact = false;
    bool recursive = false;
    int threshold = 75;   // 0 to 100
    int updateMode = 0;   // 0 manual, 1 check at start-up, 2 install automatically
    // [app] updateHost: the update server, a host name with an optional
    // ":port". Set by whoever installs the program; the program only reads
    // it (SaveSettings leaves the key as it is).
    UiString updateHost{kDefaultUpdateHost.begin(), kDefaultUpdateHost.end()};
    std::vector<UiString> ignore;   // [app] ignore
    std::vector<UiString> folders;  // [folders] list; the window keeps it equal to its folder list
};

// A selectable comparison method: its key and the string id of its label.
struct MethodChoice {
    std::string_view key;
    int labelId;  // -1: a method without a label string shows its key
};

// The selectable methods are the rows of the method table
// (methods/method_table.h), in its order, which is the settings view's order.
// Their labels are the strings from kFirstMethodLabelId on, one per row in
// the same order (2 "dHash ..." to 14 "Sift3").
inline constexpr int kFirstMethodLabelId = 2;
inline constexpr int kMethodLabelCount = 13;
std::span<const MethodChoice> MethodChoices();

// A choice's label in the current language (its key when it has no label).
UiString methodChoiceLabel(const MethodChoice& choice);

// Position in MethodChoices, or -1 for an unknown key (compared exactly).
int methodChoiceIndex(std::string_view key);

// The stored method key as the model takes it: "hash" is "dhash", one of the
// 13 keys is taken as it is (case matters), anything else gives "dhash".
std::string normaliseMethodKey(UiStringView stored);

// Lists are stored as every item followed by "|" and read by splitting at "|"
// and dropping empty items.
UiString joinSettingsList(const std::vector<UiString>& items);
std::vector<UiString> splitSettingsList(UiStringView value);

// Stored ranges of the integer settings.
struct IntRange {
    int lo, hi;
    int clamp(int v) const { return v < lo ? lo : v > hi ? hi : v; }
};
inline constexpr IntRange kThemeRange{0, 2};
inline constexpr IntRange kHashSizeRange{8, 64};
inline constexpr IntRange kThumbRange{10, 300};
inline constexpr IntRange kThresholdRange{0, 100};
inline constexpr IntRange kUpdateModeRange{0, 2};
inline constexpr IntRange kColumnWidthRange{20, 4000};

inline constexpr int kResultColumnCount = 5;
inline constexpr int kDefaultColumnWidth = 100;
inline constexpr int kAlgoBufferUnits = 64;
inline constexpr int kListBufferUnits = 8192;
inline constexpr int kUpdateHostBufferUnits = 256;

// Access to the sections and keys of the settings file, with the semantics of
// the private-profile functions: a missing key gives the default; readInt
// parses an optional sign and leading digits (no digits give 0); readString
// returns at most bufferUnits - 1 units.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual int readInt(const char* section, const char* key, int def) = 0;
    virtual UiString readString(const char* section, const char* key, int bufferUnits) = 0;
    virtual void writeString(const char* section, const char* key, UiStringView value) = 0;
};

// The main window's restored rectangle as stored; left and top are INT_MIN
// when never saved. Whether it is usable (left < right, top < bottom, on a
// monitor) is the window's decision.
struct WindowRectSetting {
    int left = INT32_MIN;
    int top = INT32_MIN;
    int right = 0;
    int bottom = 0;
    bool maximized = false;
};

// Every [app] key and both lists, with defaults and clamps; an empty
// updateHost keeps the default host.
AppSettings LoadSettings(SettingsStore& store);

// Writes the model in the file's key order: [app] updateMode, algo, theme,
// hashSize, includeFlat, rot, mirror, sameName, sameExt, sameDims, sameOri,
// sameAsp, thumbW, thumbH, cache, exact, recursive, threshold, ignore;
// [options] Language; [folders] list; then [window] when a rectangle is given.
void SaveSettings(SettingsStore& store, const AppSettings& settings, int language,
                  const std::optional<WindowRectSetting>& window);

// [resultcols] col0 to col4.
void SaveColumnWidths(SettingsStore& store, const std::array<int, kResultColumnCount>& widths);
std::array<int, kResultColumnCount> LoadColumnWidths(SettingsStore& store);  // default 100, clamped 20 to 4000
// The same, or nothing when the file holds none of the five keys: then the
// user never set a width and the list fits its columns to its width.
std::optional<std::array<int, kResultColumnCount>> LoadStoredColumnWidths(SettingsStore& store);

WindowRectSetting LoadWindowRect(SettingsStore& store);

// [options] Language when it names a language (0 to 36), else nothing.
std::optional<int> LoadLanguageSetting(SettingsStore& store);

// The request a search starts with. The cache path is the feature cache's
// default path, used when the `cache` setting is on.
SearchRequest searchRequestFromSettings(const AppSettings& settings, const std::filesystem::path& defaultCachePath);

}  // namespace imagotwin
