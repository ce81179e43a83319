/*
 * Reads and writes the UI language as the DWORD value "Language" under a key in HKEY_CURRENT_USER,
 * and makes it the current language. At start the stored value is combined with the user's Windows
 * UI language; a change stores the new index and tells the main window to relabel.
 */
#include "ui/language_win.h"

namespace imagotwin {

std::optional<uint32_t> ReadRegistryLanguage(const wchar_t* key) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD makes a value of another type fail the same way a missing one does, so both
    // give nullopt.
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Language", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

int ChooseStartLanguage(const wchar_t* key) {
    int language = chooseStartLanguage(GetUserDefaultUILanguage(), ReadRegistryLanguage(key));
    setCurrentUiLanguage(language);
    return language;
}

bool ChangeLanguage(int language, HWND mainWindow, const wchar_t* key) {
    // The range is checked before anything changes, so a bad index leaves the language, the
    // registry and the window untouched.
    if (language < 0 || language >= kUiLanguageCount) return false;
    setCurrentUiLanguage(language);
    HKEY hkey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr) == ERROR_SUCCESS) {
        DWORD value = static_cast<DWORD>(language);
        RegSetValueExW(hkey, L"Language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(hkey);
    }
    if (mainWindow) SendMessageW(mainWindow, kLanguageChangedMessage, 0, 0);
    return true;
}

}  // namespace imagotwin
