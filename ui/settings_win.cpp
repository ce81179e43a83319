/*
 * Places the settings file beside the executable and reads and writes it through the Win32
 * private-profile functions behind the SettingsStore interface. SettingsFilePath resolves and
 * prepares the file once. Each argument-free loader or saver then opens a fresh
 * ProfileSettingsStore on that path and passes it to the matching store-based function. Saving
 * runs the folder and file preparation again first, so a removed Settings folder is recreated
 * before the write. Section and key names arrive as narrow strings and are widened one byte per
 * character.
 */
#include "ui/settings_win.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "ui/ui_text.h"

namespace imagotwin {

namespace {

// Each byte becomes one wchar_t unchanged, so only ASCII names come through as written.
std::wstring widen(const char* ascii) { return std::wstring(ascii, ascii + strlen(ascii)); }

std::wstring parentFolder(const std::wstring& path) {
    // Both kinds of separator count; a path with neither gives an empty string, which createFolder
    // treats as nothing to do. For example, C:\App\Settings\Settings.ini gives C:\App\Settings.
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// SHCreateDirectoryExW refuses relative paths, so tests and tools may pass either.
void createFolder(const std::wstring& folder) {
    if (folder.empty()) return;
    // 32768 units fits the longest extended-length path; a result of 0, or one that says the
    // buffer was too small, leaves the folder uncreated.
    std::vector<wchar_t> full(32768);
    DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return;
    // Creates every missing parent along the way; the result, including "already exists", is not
    // checked.
    SHCreateDirectoryExW(nullptr, full.data(), nullptr);
}

void createUtf16File(const std::wstring& iniPath) {
    // An existing file is left untouched, so values already written survive.
    if (PathFileExistsW(iniPath.c_str())) return;
    // CREATE_NEW fails if the file appeared after the check, so the byte-order mark is never
    // written over existing content.
    HANDLE h = CreateFileW(iniPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    static const BYTE kBom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(h, kBom, sizeof kBom, &written, nullptr);
    CloseHandle(h);
}

void ensureSettingsFile(const std::wstring& iniPath) {
    createFolder(parentFolder(iniPath));
    createUtf16File(iniPath);
}

// rcNormalPosition is the restored rectangle even while the window is maximized, so the saved size
// is the one to return to. A null, destroyed or unreadable window gives no placement.
std::optional<WindowRectSetting> placementOf(HWND window) {
    if (!window || !IsWindow(window)) return std::nullopt;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(window, &wp)) return std::nullopt;
    WindowRectSetting r;
    r.left = wp.rcNormalPosition.left;
    r.top = wp.rcNormalPosition.top;
    r.right = wp.rcNormalPosition.right;
    r.bottom = wp.rcNormalPosition.bottom;
    r.maximized = wp.showCmd == SW_SHOWMAXIMIZED;
    return r;
}

}  // namespace

int ProfileSettingsStore::readInt(const char* section, const char* key, int def) {
    // GetPrivateProfileIntW returns def when the section or key is missing.
    return static_cast<int>(GetPrivateProfileIntW(widen(section).c_str(), widen(key).c_str(), def, path_.c_str()));
}

UiString ProfileSettingsStore::readString(const char* section, const char* key, int bufferUnits) {
    // bufferUnits caps the length of the value read. n excludes the terminator, so the UiString
    // holds only the text; a missing key reads as the empty default.
    std::vector<wchar_t> buffer(static_cast<size_t>(bufferUnits), L'\0');
    DWORD n = GetPrivateProfileStringW(widen(section).c_str(), widen(key).c_str(), L"", buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path_.c_str());
    return UiString(buffer.data(), n);
}

void ProfileSettingsStore::writeString(const char* section, const char* key, UiStringView value) {
    // The view is copied into a std::wstring because the API needs a null-terminated string.
    std::wstring v(value);
    WritePrivateProfileStringW(widen(section).c_str(), widen(key).c_str(), v.c_str(), path_.c_str());
}

std::wstring PrepareSettingsFile(const std::wstring& programFolder) {
    // Built by plain concatenation. An empty programFolder gives a path that starts with a
    // backslash, so it is rooted on the current drive.
    std::wstring ini = programFolder + L"\\Settings\\Settings.ini";
    ensureSettingsFile(ini);
    return ini;
}

std::wstring ProgramFolder() {
    // Grown until it fits: with long paths enabled the program may live
    // deeper than MAX_PATH.
    std::vector<wchar_t> buffer(MAX_PATH);
    // GetModuleFileNameW returns the buffer size when it truncates, so only n < size means the
    // path is complete. The buffer doubles 260, 520 … 33280, and a path still truncated at that
    // size gives an empty string.
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        if (n < buffer.size()) return parentFolder(std::wstring(buffer.data(), n));
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

const std::wstring& SettingsFilePath() {
    // The function-local static runs the lambda once, with thread-safe initialisation, so the
    // directory change and the file preparation happen only on the first call.
    static const std::wstring path = [] {
        std::wstring folder = ProgramFolder();
        // From here on, relative paths resolve against the program's folder.
        if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
        return PrepareSettingsFile(folder);
    }();
    return path;
}

AppSettings LoadSettings(const std::wstring& iniPath) {
    ProfileSettingsStore store(iniPath);
    return LoadSettings(store);
}

void SaveSettings(const std::wstring& iniPath, const AppSettings& settings, HWND mainWindow) {
    // Prepared again on every save, so a Settings folder or file removed while the program ran is
    // recreated before the profile write.
    ensureSettingsFile(iniPath);
    ProfileSettingsStore store(iniPath);
    // The UI language and the placement are read at save time. A window whose placement cannot be
    // read is passed as nullopt.
    SaveSettings(store, settings, currentUiLanguage(), placementOf(mainWindow));
}

AppSettings LoadSettings() { return LoadSettings(SettingsFilePath()); }

void SaveSettings(const AppSettings& settings, HWND mainWindow) { SaveSettings(SettingsFilePath(), settings, mainWindow); }

WindowRectSetting LoadWindowRect() {
    // Each loader opens its own store on the cached path; a store holds nothing but the path.
    ProfileSettingsStore store(SettingsFilePath());
    return LoadWindowRect(store);
}

std::array<int, kResultColumnCount> LoadColumnWidths() {
    ProfileSettingsStore store(SettingsFilePath());
    return LoadColumnWidths(store);
}

std::optional<std::array<int, kResultColumnCount>> LoadStoredColumnWidths() {
    ProfileSettingsStore store(SettingsFilePath());
    return LoadStoredColumnWidths(store);
}

std::optional<int> LoadLanguageSetting() {
    ProfileSettingsStore store(SettingsFilePath());
    return LoadLanguageSetting(store);
}

void SaveColumnWidths(const std::array<int, kResultColumnCount>& widths) {
    ProfileSettingsStore store(SettingsFilePath());
    SaveColumnWidths(store, widths);
}

}  // namespace imagotwin
