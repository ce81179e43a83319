/*
 * Maps Windows language identifiers to the program's UI language indexes and supplies each
 * language's fixed display name. The table's order is the index order, and its primary ids drive
 * the lookup. Chinese is handled before the table by its sublanguage. A stored registry index
 * takes precedence over the mapping when it is in range.
 */
#include "ui/language.h"

#include <array>

namespace imagotwin {

namespace {

struct LanguageInfo {
    const UiChar* name;
    // Entries with 0 are never matched by the table loop; English is reached as the fallback and
    // the two Chinese entries by sublanguage.
    uint16_t primary;  // Windows primary language id; 0 = chosen only by default or sublanguage
};

const std::array<LanguageInfo, kUiLanguageCount> kLanguages{{
    {IMAGOTWIN_UI_TEXT("Deutsch (German)"), 0x07},
    {IMAGOTWIN_UI_TEXT("English"), 0},
    {IMAGOTWIN_UI_TEXT("Français (French)"), 0x0C},
    {IMAGOTWIN_UI_TEXT("Español (Spanish)"), 0x0A},
    {IMAGOTWIN_UI_TEXT("Magyar (Hungarian)"), 0x0E},
    {IMAGOTWIN_UI_TEXT("Português (Portuguese)"), 0x16},
    {IMAGOTWIN_UI_TEXT("Nederlands (Dutch)"), 0x13},
    {IMAGOTWIN_UI_TEXT("Русский (Russian)"), 0x19},
    {IMAGOTWIN_UI_TEXT("简体中文 (Chinese, Simplified)"), 0},
    {IMAGOTWIN_UI_TEXT("繁體中文 (Chinese, Traditional)"), 0},
    {IMAGOTWIN_UI_TEXT("हिन्दी (Hindi)"), 0x39},
    {IMAGOTWIN_UI_TEXT("日本語 (Japanese)"), 0x11},
    {IMAGOTWIN_UI_TEXT("Italiano (Italian)"), 0x10},
    {IMAGOTWIN_UI_TEXT("Türkçe (Turkish)"), 0x1F},
    {IMAGOTWIN_UI_TEXT("العربية (Arabic)"), 0x01},
    {IMAGOTWIN_UI_TEXT("한국어 (Korean)"), 0x12},
    {IMAGOTWIN_UI_TEXT("Slovenščina (Slovenian)"), 0x24},
    {IMAGOTWIN_UI_TEXT("Български (Bulgarian)"), 0x02},
    {IMAGOTWIN_UI_TEXT("Polski (Polish)"), 0x15},
    {IMAGOTWIN_UI_TEXT("Svenska (Swedish)"), 0x1D},
    {IMAGOTWIN_UI_TEXT("اردو (Urdu)"), 0x20},
    {IMAGOTWIN_UI_TEXT("বাংলা (Bengali)"), 0x45},
    {IMAGOTWIN_UI_TEXT("Tiếng Việt (Vietnamese)"), 0x2A},
    {IMAGOTWIN_UI_TEXT("Kiswahili (Swahili)"), 0x41},
    {IMAGOTWIN_UI_TEXT("Bahasa Indonesia (Indonesian)"), 0x21},
    {IMAGOTWIN_UI_TEXT("Norsk (Norwegian)"), 0x14},
    {IMAGOTWIN_UI_TEXT("Dansk (Danish)"), 0x06},
    {IMAGOTWIN_UI_TEXT("Čeština (Czech)"), 0x05},
    {IMAGOTWIN_UI_TEXT("Ελληνικά (Greek)"), 0x08},
    {IMAGOTWIN_UI_TEXT("Română (Romanian)"), 0x18},
    {IMAGOTWIN_UI_TEXT("Slovenčina (Slovak)"), 0x1B},
    {IMAGOTWIN_UI_TEXT("Suomi (Finnish)"), 0x0B},
    {IMAGOTWIN_UI_TEXT("ไทย (Thai)"), 0x1E},
    {IMAGOTWIN_UI_TEXT("Oʻzbekcha (Uzbek)"), 0x43},
    {IMAGOTWIN_UI_TEXT("Hrvatski (Croatian)"), 0x1A},
    {IMAGOTWIN_UI_TEXT("Latviešu (Latvian)"), 0x26},
    {IMAGOTWIN_UI_TEXT("Eesti (Estonian)"), 0x25},
}};

constexpr uint16_t kChinese = 0x04;
constexpr int kSimplifiedChinese = 8;
constexpr int kTraditionalChinese = 9;

}  // namespace

// Returns a static empty string for an index outside the table, so callers never get null.
const UiChar* uiLanguageName(int language) {
    static const UiChar kEmpty[] = {0};
    if (language < 0 || language >= kUiLanguageCount) return kEmpty;
    return kLanguages[static_cast<size_t>(language)].name;
}

// For example, 0x0407 splits into primary 0x07 and sub 0x01 and finds German at index 0. 0x0804
// has primary 0x04 and sub 0x02 and gives Simplified Chinese, 8. 0x0404 has sub 0x01 and gives
// Traditional, 9.
int uiLanguageFromLangId(uint16_t langId) {
    uint16_t primary = langId & 0x3FF;
    uint16_t sub = langId >> 10;
    if (primary == kChinese) return sub == 0x02 || sub == 0x04 ? kSimplifiedChinese : kTraditionalChinese;
    // The first entry with a matching primary id wins; an id found nowhere gives English.
    for (size_t i = 0; i < kLanguages.size(); ++i) {
        if (kLanguages[i].primary != 0 && kLanguages[i].primary == primary) return static_cast<int>(i);
    }
    return kEnglish;
}

int chooseStartLanguage(uint16_t uiLangId, std::optional<uint32_t> registryValue) {
    // A stored value of 37 or more is ignored in favour of the mapped Windows UI language.
    if (registryValue && *registryValue < static_cast<uint32_t>(kUiLanguageCount))
        return static_cast<int>(*registryValue);
    return uiLanguageFromLangId(uiLangId);
}

}  // namespace imagotwin
