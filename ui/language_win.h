// The UI language on Windows: the start language from the user's UI language
// and the registry, and a language change from the settings view.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "ui/language.h"

namespace imagotwin {

// HKEY_CURRENT_USER key holding the DWORD value "Language".
inline constexpr wchar_t kLanguageRegistryKey[] = L"Software\\Duplora";

// The DWORD value "Language" under HKEY_CURRENT_USER\<key>; nothing when it is
// missing or of another type.
std::optional<uint32_t> ReadRegistryLanguage(const wchar_t* key = kLanguageRegistryKey);

// At program start, before the settings are loaded: maps GetUserDefaultUILanguage
// and lets a stored registry value below 37 replace it. Makes the result the
// current UI language and returns it.
int ChooseStartLanguage(const wchar_t* key = kLanguageRegistryKey);

// A choice in the settings view's language list. For an index from 0 to 36:
// makes it the current language, stores it in the registry (failures are
// ignored) and sends kLanguageChangedMessage to `mainWindow`, whose handler
// relabels every control. Returns false, changing nothing, for other indexes.
bool ChangeLanguage(int language, HWND mainWindow, const wchar_t* key = kLanguageRegistryKey);

}  // namespace imagotwin
