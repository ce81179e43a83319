// Stand-ins for the main window's entry points of ui/app.h, for tests that
// drive the views on a test window. They live in a library of their own that
// links after `ui`: where `ui` defines these functions itself, the linker
// takes those and this library adds nothing.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>

#include "ui/app.h"
#include "ui/settings_win.h"
#include "views_window.h"

namespace imagotwin {

namespace {

// True only for an existing folder that is not a reparse point, so junctions and symbolic links to
// folders are refused.
bool isPlainDirectory(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring parentOf(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    path.resize(slash);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

HFONT Font(const App& app, FontRole role) { return app.fonts[static_cast<size_t>(role)]; }

int Scale(const App& app, int px96) { return MulDiv(px96, static_cast<int>(app.dpi), 96); }

void ShowView(App& app, ViewId view) {
    app.view = view;
    // Shows the controls of the chosen view's table and hides those of every other table; ids
    // missing from the window are skipped.
    for (const ViewTable& table : AllViewTables())
        for (const ControlSpec& c : table.controls)
            if (HWND h = GetDlgItem(app.window, c.id)) ShowWindow(h, table.view == view ? SW_SHOW : SW_HIDE);
    // Control 103 is set after the tables, so its visibility follows the start view alone.
    if (HWND folders = GetDlgItem(app.window, 103)) ShowWindow(folders, view == ViewId::Start ? SW_SHOW : SW_HIDE);
}

void SetStatusText(App& app, const std::wstring& text) {
    app.statusIsDropMode = false;
    // The text only reaches a test window that is currently registered; the drop-mode flag is set
    // either way.
    if (auto* w = test::CurrentViewsWindow()) w->status = text;
}

void SetDropModeStatus(App& app, const std::wstring& text) {
    app.statusIsDropMode = true;
    if (auto* w = test::CurrentViewsWindow()) w->status = text;
}

std::optional<std::wstring> ResolveFolderToAdd(const std::wstring& path) {
    // A path that is not a plain folder, such as a file, falls back to its parent folder.
    const std::wstring folder = isPlainDirectory(path) ? path : parentOf(path);
    if (folder.empty() || !isPlainDirectory(folder)) return std::nullopt;
    return folder;
}

void InsertFolderRow(HWND list, const std::wstring& folder) {
    std::wstring name = std::filesystem::path(folder).filename().wstring();
    if (name.empty()) name = folder;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = name.data();
    const int row = ListView_InsertItem(list, &item);
    std::wstring path = folder;
    ListView_SetItemText(list, row, 1, path.data());
}

bool AddSearchFolder(App& app, const std::wstring& path) {
    const std::optional<std::wstring> folder = ResolveFolderToAdd(path);
    if (!folder) return false;
    // Duplicates are found by comparing paths; a refused or duplicate folder leaves both settings
    // and list untouched.
    for (const std::wstring& listed : app.settings.folders)
        if (std::filesystem::path(listed) == std::filesystem::path(*folder)) return false;
    app.settings.folders.push_back(*folder);
    InsertFolderRow(GetDlgItem(app.window, 103), *folder);
    return true;
}

void SaveAppSettings(App& app) {
    // Without a current test window nothing is written.
    if (auto* w = test::CurrentViewsWindow()) SaveSettings(w->iniPath, app.settings, app.window);
}

}  // namespace imagotwin
