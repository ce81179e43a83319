// Installing the program files, settings, shortcuts and uninstall entry.
#include "installer/setup/setup_install_win.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <srrestoreptapi.h>

#include <filesystem>

#include "installer/setup/install_folder.h"
#include "installer/setup/install_log.h"
#include "installer/setup/payload.h"
#include "installer/setup/setup_win.h"
#include "installer/setup/uninstall_entry.h"
#include "ui/settings_win.h"

namespace imagotwin::setup {
namespace {

namespace fs = std::filesystem;

// A system restore point around the installation, where the system offers
// them (srclient.dll is missing on Server editions and where System Restore
// was removed); without one the installation goes on quietly.
class RestorePoint {
public:
    explicit RestorePoint(bool wanted) {
        // Each early return leaves set_ or sequence_ empty, which makes finish() do nothing.
        if (!wanted) return;
        library_ = LoadLibraryW(L"srclient.dll");
        if (!library_) return;
        set_ = reinterpret_cast<SetFn>(reinterpret_cast<void*>(GetProcAddress(library_, "SRSetRestorePointW")));
        if (!set_) return;
        RESTOREPOINTINFOW info{};
        info.dwEventType = BEGIN_SYSTEM_CHANGE;
        info.dwRestorePtType = APPLICATION_INSTALL;
        // Copies at most MAX_DESC_W - 1 characters; info was zero-initialised, so the description
        // always keeps a terminating null.
        wcsncpy(info.szDescription, L"Installed Imagotwin", MAX_DESC_W - 1);
        STATEMGRSTATUS status{};
        // The sequence number is kept only when the begin call succeeds; finish() needs it to
        // close the same restore point.
        if (set_(&info, &status)) sequence_ = status.llSequenceNumber;
    }
    void finish(bool installed) {
        if (!set_ || !sequence_) return;
        RESTOREPOINTINFOW info{};
        info.dwEventType = END_SYSTEM_CHANGE;
        // Passing installed as false closes the point as CANCELLED_OPERATION. Resetting sequence_
        // afterwards makes any later call, including the one in the destructor, a no-op.
        info.dwRestorePtType = installed ? APPLICATION_INSTALL : CANCELLED_OPERATION;
        info.llSequenceNumber = *sequence_;
        STATEMGRSTATUS status{};
        set_(&info, &status);
        sequence_.reset();
    }
    ~RestorePoint() {
        // An installation that returns early never calls finish(true), so the point is cancelled
        // here. The library is freed only after this call because set_ points into it.
        finish(false);
        if (library_) FreeLibrary(library_);
    }
    RestorePoint(const RestorePoint&) = delete;
    RestorePoint& operator=(const RestorePoint&) = delete;

private:
    using SetFn = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);
    HMODULE library_ = nullptr;
    SetFn set_ = nullptr;
    std::optional<INT64> sequence_;
};

bool writeUninstallEntry(const std::wstring& folder, const std::wstring& version, unsigned long long bytes) {
    HKEY key = nullptr;
    // KEY_WOW64_64KEY writes to the 64-bit registry view even from a 32-bit process.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(kUninstallKey).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (const RegistryValue& v :
         uninstallValues(u16(folder), u16(version), static_cast<uint32_t>(estimatedSizeKiB(bytes)))) {
        const std::wstring name = wide(v.name);
        LSTATUS rc;
        if (v.isNumber) {
            const DWORD n = v.number;
            rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
        } else {
            const std::wstring text = wide(v.text);
            // The size is in bytes and includes the terminating null: "abc" gives 4 * 2 = 8.
            rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        }
        // A failed value does not stop the loop; the remaining values are still written and the
        // result reports whether all of them succeeded.
        ok = ok && rc == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

// Starts the program with the token of the desktop's shell process, which
// runs as the signed-in user, so that an elevated setup does not start it
// elevated. False when there is no shell window or its token cannot be used.
bool launchAsShellUser(const std::wstring& program, const std::wstring& folder) {
    HWND shell = GetShellWindow();
    DWORD pid = 0;
    if (!shell || !GetWindowThreadProcessId(shell, &pid) || !pid) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    HANDLE token = nullptr, primary = nullptr;
    bool ok = false;
    // The shell's token is duplicated as a primary token, which CreateProcessWithTokenW requires.
    if (OpenProcessToken(process, TOKEN_DUPLICATE, &token) &&
        DuplicateTokenEx(token, TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                                    TOKEN_ADJUST_SESSIONID,
                         nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring commandLine = L"\"" + program + L"\"";
        // The command line is passed through data() because CreateProcessWithTokenW takes a
        // writable buffer.
        ok = CreateProcessWithTokenW(primary, 0, program.c_str(), commandLine.data(), 0, nullptr, folder.c_str(),
                                     &si, &pi);
        if (ok) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
    // Each handle is closed on every path, whether or not the process started.
    if (primary) CloseHandle(primary);
    if (token) CloseHandle(token);
    CloseHandle(process);
    return ok;
}

}  // namespace

std::wstring defaultInstallFolder() { return knownFolder(FOLDERID_ProgramFiles) + L"\\Imagotwin"; }

std::wstring payloadVersion(const std::wstring& payloadFolder) {
    const std::optional<std::string> ini = readFile(payloadFolder + L"\\" + wide(kVersionIniName));
    const std::optional<std::string> v = ini ? versionFromIni(*ini) : std::nullopt;
    return v ? std::wstring(v->begin(), v->end()) : L"0.0.0.0";
}

bool launchProgram(const std::wstring& program, const std::wstring& folder) {
    if (launchAsShellUser(program, folder)) return true;
    // ShellExecuteW reports success with a value greater than 32; it is the fallback when the
    // shell's token cannot be used.
    return reinterpret_cast<INT_PTR>(
               ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL)) > 32;
}

InstallResult installImagotwin(const std::wstring& payloadFolder, const InstallChoice& choice) {
    // The folder is normalised first because refuseFolderName expects a normalised folder.
    const std::wstring folder = wide(normalizeFolder(u16(choice.folder)));
    // All three checks on the name, the payload and the folder contents run before anything on
    // disk changes, so a refusal leaves the machine untouched.
    if (auto why = refuseFolderName(u16(folder), systemFolders())) return {kRefused, wide(*why)};
    const PayloadPlan plan = planPayload(listFiles(payloadFolder));
    if (plan.missing)
        return {kRefused, L"The setup package is incomplete: " + wide(*plan.missing) +
                              L" is missing. Download the setup again."};
    if (auto why = refuseFolderContents(u16(folder), inspectFolder(folder))) return {kRefused, wide(*why)};

    const std::wstring version = payloadVersion(payloadFolder);
    // The restore point is created only after the checks pass; every early return below cancels it
    // through the destructor.
    RestorePoint restorePoint(choice.restorePoint);
    // The earlier log is read before this run writes its own, so it still describes the previous
    // installation.
    const std::optional<InstallLog> earlier = readInstallLog(folder);

    InstallLog log;
    log.version = u16(version);
    std::error_code ec;
    if (!fs::exists(fs::path(folder), ec) && SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr) != ERROR_SUCCESS)
        return {kFailed, L"The folder \"" + folder + L"\" could not be created."};
    for (const std::u16string& d : plan.folders) {
        const std::wstring path = folder + L"\\" + wide(d);
        // Folders that already exist are not logged, so the uninstaller does not list a folder
        // this setup did not create unless an earlier log named it.
        if (fs::is_directory(fs::path(path), ec)) continue;
        if (!CreateDirectoryW(path.c_str(), nullptr))
            return {kFailed, L"The folder \"" + path + L"\" could not be created: " + errorText(GetLastError())};
        log.folders.push_back(d);
    }
    log.files = plan.files;
    // The log names itself so that the uninstaller also removes it.
    log.files.emplace_back(kInstallLogName);
    // Written before the copying too, so that an installation that stops half
    // way can still be removed by the uninstaller.
    const std::wstring logPath = folder + L"\\" + wide(kInstallLogName);
    if (!writeFileAtomically(logPath, formatInstallLog(earlier ? mergeInstallLogs(*earlier, log) : log)))
        return {kFailed, L"The folder \"" + folder + L"\" cannot be written to."};

    unsigned long long bytes = 0;
    for (const std::u16string& f : plan.files) {
        const std::wstring from = payloadFolder + L"\\" + wide(f), to = folder + L"\\" + wide(f);
        // Clears attributes such as read-only on a file left by an earlier installation so that
        // CopyFileW can overwrite it.
        SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
            return {kFailed, L"\"" + to + L"\" could not be written: " + errorText(GetLastError()) +
                                 L"\nIf Imagotwin is running, close it and run the setup again."};
        // Only the copied payload files count towards the size shown in the uninstall entry.
        bytes += fs::file_size(fs::path(to), ec);
    }

    const std::wstring program = folder + L"\\" + wide(kProgramName);
    if (choice.checkUpdates || choice.language) {
        // The program's own settings file: values the user set earlier stay.
        ProfileSettingsStore store(PrepareSettingsFile(folder));
        if (choice.checkUpdates) store.writeString("app", "updateMode", L"1");
        if (choice.language) store.writeString("options", "Language", std::to_wstring(*choice.language));
    }

    std::wstring warnings;
    for (const auto& [wanted, where] : {std::pair{choice.startMenu, startMenuFolder(choice.allUsers)},
                                        std::pair{choice.desktop, desktopFolder(choice.allUsers)}}) {
        if (!wanted) continue;
        const std::wstring link = where + L"\\" + wide(kShortcutName);
        // An empty folder from startMenuFolder or desktopFolder, or a failed createShortcut, gives
        // a warning instead of stopping the installation.
        if (!where.empty() && createShortcut(link, program, folder))
            log.shortcuts.push_back(u16(link));
        else
            warnings += L"The shortcut \"" + link + L"\" could not be created.\n";
    }

    // A missing uninstall entry is only a warning, because Uninstaller.exe and the log are already
    // in place.
    if (!writeUninstallEntry(folder, version, bytes))
        warnings += L"The entry in \"Programs and Features\" could not be written; remove Imagotwin with "
                    L"Uninstaller.exe in its folder.\n";
    // The second write adds the shortcuts created above to the log written before the copying.
    if (!writeFileAtomically(logPath, formatInstallLog(earlier ? mergeInstallLogs(*earlier, log) : log)))
        warnings += L"The install log could not be completed.\n";
    // The restore point is closed as an installation before the program is started.
    restorePoint.finish(true);

    if (choice.launch && !launchProgram(program, folder))
        warnings += L"Imagotwin could not be started.\n";
    // The result is kInstalled even with warnings; the text holds them one per line.
    return {kInstalled, warnings};
}

}  // namespace imagotwin::setup
