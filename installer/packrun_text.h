// The texts packrun derives from its command line, its own file name and
// the archive's entry names. No window code, so tests can call them directly.
#pragma once

#include <string>

namespace imagotwin::packrun {

// True when the command line asks for help: "/help" or "/?" anywhere, in any
// letter case.
bool wantsHelp(const std::wstring& commandLine);

// The file name of a module path without folder and extension:
// "C:\dl\packrun.exe" -> "packrun".
std::wstring stubName(const std::wstring& modulePath);

// The 13-line help text with the stub's name in its five places.
std::wstring helpText(const std::wstring& name);

// What the setup program gets from the stub's own command line: everything
// from the first "/" after the (quoted) program path, spacing and quoting kept.
std::wstring forwardedOptions(const std::wstring& commandLine);

// "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}" -> "1B4E28BA2FA111D2883F0016D3CCA427".
std::wstring folderNameFromGuid(const std::wstring& registryForm);

// workFolder + "\" + the cleaned entry name, or an empty string for a name
// that would land outside the work folder (rooted, with a drive, or with a
// ".." component).
std::wstring entryTarget(const std::wstring& workFolder, const std::u16string& cleanedName);

}  // namespace imagotwin::packrun
