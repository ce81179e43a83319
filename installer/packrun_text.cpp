// Command line, help text and target names of the installer stub.
#include "installer/packrun_text.h"

#include <windows.h>
#include <shlwapi.h>

#include "zip/zip_names.h"

namespace imagotwin::packrun {

bool wantsHelp(const std::wstring& commandLine) {
    // StrStrIW matches the text anywhere, so an option value or a path that contains "/?" or
    // "/help" also counts as a help request.
    return StrStrIW(commandLine.c_str(), L"/help") != nullptr ||
           StrStrIW(commandLine.c_str(), L"/?") != nullptr;
}

std::wstring stubName(const std::wstring& modulePath) {
    const size_t slash = modulePath.find_last_of(L'\\');
    // Only backslashes separate folders here; a path written with forward slashes keeps them in
    // the name.
    std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // Only the last extension is removed: "a.b.exe" gives "a.b", and a name without a dot is kept
    // whole.
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

std::wstring helpText(const std::wstring& name) {
    static const wchar_t* const kLines[] = {
        L"%s.exe /si This performs an unattended installation with default options. (silently)",
        L"%s.exe /Dir=<pathname> Replace default folder with custom installation path.",
        L"more parameters",
        L"/re Create system restore point",
        L"/st Create start menu entries",
        L"/de Create desktop shortcut",
        L"/la Launch program after installation",
        L"/up automatically check for updates",
        L"/us install for all users",
        L"/lg installs with a language file identified by the locale ID (%s.exe /lg=lang_en)",
        L"%s.exe /si /dir=C:\\DirectoryToInstall /re /st",
        L"would silently install %s.exe in the C:\\DirectoryToInstall folder, create a system "
        L"restore point and create start menu entries",
        L"Uninstaller.exe /si would silently uninstall",
    };
    // The name is substituted as text, never used as a format, so a "%" in
    // a renamed stub shows as itself.
    std::wstring text;
    for (const wchar_t* line : kLines) {
        std::wstring l = line;
        // The search resumes after the inserted name, so a name that itself contains "%s" is not
        // expanded again.
        for (size_t at = l.find(L"%s"); at != std::wstring::npos; at = l.find(L"%s", at + name.size()))
            l.replace(at, 2, name);
        text += l;
        text += L"\r\n";
    }
    text += std::wstring(13, L' ');
    return text;
}

std::wstring forwardedOptions(const std::wstring& commandLine) {
    if (commandLine.empty()) return {};
    // This drops the first character (the opening quote of a quoted program path) and then
    // everything up to and including the next quote. For example, "C:\x\p.exe" /si /dir=D:\y
    // leaves " /si /dir=D:\y", and the search for the first slash then gives "/si /dir=D:\y".
    std::wstring rest = commandLine.substr(1);
    const size_t quote = rest.find(L'"');
    if (quote != std::wstring::npos) rest.erase(0, quote + 1);
    const size_t slash = rest.find(L'/');
    return slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
}

std::wstring folderNameFromGuid(const std::wstring& registryForm) {
    std::wstring out;
    // Only dashes and braces are removed, so the 32 hex digits remain in order with their letter
    // case kept.
    for (wchar_t c : registryForm)
        if (c != L'-' && c != L'{' && c != L'}') out.push_back(c);
    return out;
}

std::wstring entryTarget(const std::wstring& workFolder, const std::u16string& cleanedName) {
    // The reader's cleaning keeps "../x"; the stub writes only below its
    // work folder.
    if (!entryNameStaysInside(cleanedName)) return {};
    // Each UTF-16 unit is copied into a wchar_t as it is, because wchar_t on Windows holds the
    // same 16-bit units.
    return workFolder + L"\\" + std::wstring(cleanedName.begin(), cleanedName.end());
}

}  // namespace imagotwin::packrun
