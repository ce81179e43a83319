// The 37 user-interface languages: their fixed names in the language list and
// the choice of the start language from the Windows UI language and the stored
// registry value. The Windows calls themselves are in language_win.h.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/messages.h"
#include "ui/ui_text.h"

namespace imagotwin {

// The name shown in the language list, the same in every language
// ("Deutsch (German)", "English", ...); empty for an index outside 0 to 36.
const UiChar* uiLanguageName(int language);

// The language index for a Windows language identifier (as from
// GetUserDefaultUILanguage): its primary language (low 10 bits) through the
// table of languages, Chinese by its sublanguage (upper 6 bits: 0x02 and 0x04
// are Simplified, everything else Traditional); an unlisted language is English.
int uiLanguageFromLangId(uint16_t langId);

// The start language: the mapped UI language unless the registry value exists
// and names a language (below 37).
int chooseStartLanguage(uint16_t uiLangId, std::optional<uint32_t> registryValue);

}  // namespace imagotwin
