// Windows operations of the setup programs.
#include "installer/setup/setup_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "installer/setup/setup_options.h"

namespace imagotwin::setup {

namespace fs = std::filesystem;

std::wstring modulePath() {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // GetModuleFileNameW returns the length without the terminating null, or 0 on failure, which
    // leaves the string empty.
    buf.resize(n);
    return buf;
}

std::wstring moduleFolder() {
    const std::wstring path = modulePath();
    const size_t slash = path.find_last_of(L'\\');
    // C:\t\Setup.exe gives C:\t; a path without a backslash gives an empty string.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = path;
    // CoTaskMemFree accepts a null pointer, so the buffer is freed whether or not the call
    // succeeded.
    CoTaskMemFree(path);
    return wide(normalizeFolder(u16(out)));
}

std::wstring tempFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    return wide(normalizeFolder(u16(std::wstring(buf, n))));
}

SystemFolders systemFolders() {
    SystemFolders s;
    // The Windows folder is listed as a tree, which counts everything below it. The others are
    // listed as exact folders, and only when the system has them.
    s.trees.push_back(u16(knownFolder(FOLDERID_Windows)));
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData, &FOLDERID_UserProfiles,
          &FOLDERID_Profile, &FOLDERID_Desktop, &FOLDERID_PublicDesktop, &FOLDERID_Documents,
          &FOLDERID_Downloads, &FOLDERID_Programs, &FOLDERID_CommonPrograms, &FOLDERID_StartMenu,
          &FOLDERID_CommonStartMenu, &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData, &FOLDERID_Public})
        if (const std::wstring f = knownFolder(*id); !f.empty()) s.exact.push_back(u16(f));
    s.exact.push_back(u16(tempFolder()));
    return s;
}

FolderOnDisk inspectFolder(const std::wstring& folder) {
    FolderOnDisk d;
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(folder), ec);
    // When the status cannot be read or nothing is there, the default FolderOnDisk is returned.
    if (ec || !fs::exists(st)) return d;
    d.exists = true;
    d.isDirectory = fs::is_directory(st);
    if (!d.isDirectory) return d;
    d.empty = fs::is_empty(fs::path(folder), ec);
    // Either the install log or the program file inside the folder marks an earlier installation.
    d.earlierInstallation = fs::exists(fs::path(folder) / wide(kInstallLogName), ec) ||
                            fs::exists(fs::path(folder) / wide(kProgramName), ec);
    return d;
}

std::vector<std::u16string> listFiles(const std::wstring& folder) {
    std::vector<std::u16string> out;
    std::error_code ec;
    const fs::path root(folder);
    // An error ends the walk early and returns the files found so far. Sorting gives the same
    // order whatever order the directory walk uses.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        out.push_back(u16(fs::relative(it->path(), root, ec).wstring()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> readFile(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeFileAtomically(const std::wstring& path, const std::string& bytes) {
    const std::wstring part = path + L".part";
    {
        std::ofstream out(fs::path(part), std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    // MOVEFILE_REPLACE_EXISTING lets an existing file be replaced by the new one in a single
    // rename.
    if (MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(part.c_str());
    return false;
}

std::optional<InstallLog> readInstallLog(const std::wstring& installFolder) {
    const std::optional<std::string> text = readFile(installFolder + L"\\" + wide(kInstallLogName));
    return text ? parseInstallLog(*text) : std::nullopt;
}

std::wstring errorText(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // Code 5 gives the system's message for it; a code without a system text gives, for example,
    // "error 1234".
    std::wstring text = n && buf ? std::wstring(buf, n) : L"error " + std::to_wstring(code);
    LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

bool createShortcut(const std::wstring& linkPath, const std::wstring& target, const std::wstring& workingFolder) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    // The setters' results are not checked; only the result of Save decides success.
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(workingFolder.c_str());
    link->SetIconLocation(target.c_str(), 0);
    link->SetDescription(L"Imagotwin");
    IPersistFile* file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        ok = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return ok;
}

std::wstring startMenuFolder(bool allUsers) {
    return knownFolder(allUsers ? FOLDERID_CommonPrograms : FOLDERID_Programs);
}

std::wstring desktopFolder(bool allUsers) {
    return knownFolder(allUsers ? FOLDERID_PublicDesktop : FOLDERID_Desktop);
}

bool startRemovalHelper(const std::wstring& helperSource, const std::vector<std::wstring>& arguments) {
    const std::wstring temp = tempFolder();
    // The process ID in the name keeps helper copies of setups running at the same time from
    // sharing a file. CopyFileW replaces an existing copy of that name.
    const std::wstring copy = temp + L"\\imagotwin-cleanup-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    if (!CopyFileW(helperSource.c_str(), copy.c_str(), FALSE)) return false;

    // Only the handle below is for the helper: standard handles this program
    // inherited (a log file of the script that started the setup) would stay
    // open in the helper after this program has ended.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE self = nullptr;
    // An inheritable handle to this process with SYNCHRONIZE access only. An inherited handle has
    // the same value in the child, which is why its number can travel on the command line.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                         TRUE, 0)) {
        DeleteFileW(copy.c_str());
        return false;
    }
    std::u16string line = quoteArgument(u16(copy));
    for (const std::wstring& a : arguments) line += u" " + quoteArgument(u16(a));
    // The handle is written as a decimal number, which parseUninstallOptions reads back into
    // waitHandle.
    line += u" /waitHandle=" + u16(std::to_wstring(reinterpret_cast<uintptr_t>(self)));
    std::wstring commandLine = wide(line);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;  // none: the helper writes nowhere
    PROCESS_INFORMATION pi{};
    // The temporary folder as working folder: a helper working inside the
    // folder it removes would keep that folder alive.
    const BOOL started = CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        temp.c_str(), &si, &pi);
    // The child holds its own inherited copy, so this process's copy is closed whether or not the
    // start worked.
    CloseHandle(self);
    if (!started) {
        DeleteFileW(copy.c_str());
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

void waitForHandle(unsigned long long handleValue) {
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handleValue));
    // The handle is closed after a timeout as well as after the process has ended.
    if (WaitForSingleObject(h, 60000) != WAIT_FAILED) CloseHandle(h);
}

void deleteSelfAtRestart() {
    const std::wstring self = modulePath();
    MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool removeTree(const std::wstring& folder) {
    // 40 attempts 250 ms apart give files in use about 10 seconds to be released.
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::error_code ec;
        fs::remove_all(fs::path(folder), ec);
        if (!fs::exists(fs::path(folder), ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

}  // namespace imagotwin::setup
