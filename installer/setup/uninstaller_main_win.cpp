// Uninstaller.exe: removes what Setup.exe recorded in the install log beside
// it (program files, shortcuts, the uninstall entry) and nothing else, so a
// user's own files in the folder survive. It cannot delete itself while it
// runs, so it starts a copy of itself in the temporary folder that waits for
// it to end and does the removing. The same copy mechanism removes the
// installer stub's work folder for Setup.exe (/removeSetupFolder=).
#include <windows.h>

#include <string>

#include "installer/setup/install_folder.h"
#include "installer/setup/install_log.h"
#include "installer/setup/setup_options.h"
#include "installer/setup/setup_win.h"
#include "installer/setup/uninstall_entry.h"

namespace {

using namespace imagotwin::setup;
using imagotwin::asciiLower;

constexpr const wchar_t* kTitle = L"Imagotwin";

enum UninstallExit : int { kRemoved = 0, kDeclined = 1, kNoLog = 2, kIncomplete = 3 };

// The uninstall entry goes only when it describes this installation: an
// entry another installation wrote in the meantime stays.
void removeUninstallEntry(const std::wstring& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(kUninstallKey).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return;
    wchar_t location[32768] = {};
    DWORD size = sizeof location - sizeof(wchar_t);
    const bool ours = RegQueryValueExW(key, L"InstallLocation", nullptr, nullptr, reinterpret_cast<BYTE*>(location),
                                       &size) == ERROR_SUCCESS &&
                      asciiLower(normalizeFolder(u16(location))) == asciiLower(normalizeFolder(u16(folder)));
    RegCloseKey(key);
    if (ours) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wide(kUninstallKey).c_str(), KEY_WOW64_64KEY, 0);
}

// The copy's work: everything the log names, then the folders if empty.
int removeInstallation(const std::wstring& folder, bool keepSettings, bool silent) {
    const std::optional<InstallLog> log = readInstallLog(folder);
    if (!log) return kNoLog;
    const Removal plan = planRemoval(*log, keepSettings);
    std::wstring failed;
    for (const std::u16string& f : plan.files) {
        const std::wstring path = folder + L"\\" + wide(f);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
            GetLastError() != ERROR_PATH_NOT_FOUND)
            failed += L"\n" + path;
    }
    for (const std::u16string& s : plan.shortcuts) DeleteFileW(wide(s).c_str());
    for (const std::u16string& d : plan.folders) RemoveDirectoryW((folder + L"\\" + wide(d)).c_str());
    removeUninstallEntry(folder);
    const bool folderGone = RemoveDirectoryW(folder.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;

    if (!silent) {
        std::wstring text = L"Imagotwin has been removed.";
        if (!failed.empty()) text += L"\n\nThese files could not be removed:" + failed;
        if (!folderGone)
            text += L"\n\nThe folder \"" + folder + L"\" still holds files that the setup did not install"
                    L" (or your settings); it stays.";
        MessageBoxW(nullptr, text.c_str(), kTitle, (failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_OK);
    }
    return failed.empty() ? kRemoved : kIncomplete;
}

// Started from the installation: asks (unless silent), then hands the work to
// a copy in the temporary folder.
int startUninstall(const UninstallOptions& options) {
    const std::wstring folder = moduleFolder();
    const std::optional<InstallLog> log = readInstallLog(folder);
    if (!log) {
        if (!options.silent) {
            const std::wstring text = L"There is no install log in \"" + folder +
                                      L"\", so the uninstaller does not know what the setup installed. "
                                      L"Nothing was removed.";
            MessageBoxW(nullptr, text.c_str(), kTitle, MB_ICONERROR | MB_OK);
        }
        return kNoLog;
    }
    bool keepSettings = true;
    if (!options.silent) {
        const std::wstring ask = L"Remove Imagotwin " + wide(log->version) + L" from \"" + folder + L"\"?";
        if (MessageBoxW(nullptr, ask.c_str(), kTitle, MB_ICONQUESTION | MB_YESNO) != IDYES) return kDeclined;
        keepSettings = MessageBoxW(nullptr,
                                   L"Keep your settings (Settings\\Settings.ini) for a later installation?",
                                   kTitle, MB_ICONQUESTION | MB_YESNO) == IDYES;
    }
    std::vector<std::wstring> args{L"/from=" + folder, keepSettings ? L"/keepSettings=1" : L"/keepSettings=0"};
    if (options.silent) args.emplace_back(L"/si");
    if (startRemovalHelper(modulePath(), args)) return kRemoved;
    if (!options.silent)
        MessageBoxW(nullptr, L"The uninstaller could not start its helper in the temporary folder. Nothing was removed.",
                    kTitle, MB_ICONERROR | MB_OK);
    return kIncomplete;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::vector<std::u16string> args = splitCommandLine(u16(GetCommandLineW()));
    const UninstallOptions options = parseUninstallOptions({args.begin() + 1, args.end()});

    if (options.removeSetupFolder) {
        if (options.waitHandle) waitForHandle(*options.waitHandle);
        const std::wstring folder = wide(*options.removeSetupFolder);
        if (isStubWorkFolder(u16(folder), u16(tempFolder()))) removeTree(folder);
        deleteSelfAtRestart();
        return 0;
    }
    if (options.from) {
        if (options.waitHandle) waitForHandle(*options.waitHandle);
        const int code = removeInstallation(wide(normalizeFolder(*options.from)), options.keepSettings.value_or(true),
                                            options.silent);
        deleteSelfAtRestart();
        return code;
    }
    return startUninstall(options);
}
