// The desktop window's state and the entry points its view and feature files
// offer each other. The window thread owns the one App of the program; other
// threads reach it only through posted messages and SearchRunState's atomics.
//
//   App app;                                   // wWinMain
//   ShowView(app, ViewId::Settings);           // any view file
//   AddSearchFolder(app, L"C:\\Pictures");     // start view, drops, command line
//   SetStatusText(app, FormatUiText(82, n));   // the start view's status line
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/search_types.h"
#include "results/view_state.h"
#include "ui/drop_target.h"
#include "ui/settings.h"
#include "ui/theme.h"
#include "ui/view_table.h"

namespace imagotwin {

// Shared between the window and one search thread. The thread holds its own
// reference, so the state outlives a window closed during a search.
struct SearchRunState {
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    std::atomic<const char*> phase{nullptr};  // a phase key of static lifetime
    std::atomic<uint64_t> current{0};
    std::atomic<uint64_t> total{0};
};

struct App {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    UINT dpi = 96;  // sizes in the tables are pixels at 96 DPI, scaled by dpi / 96
    ViewId view = ViewId::Start;
    AppSettings settings;
    std::array<HFONT, kFontRoleCount> fonts{};
    HBITMAP logo = nullptr;  // premultiplied 32-bit, or none
    SIZE logoSize{};
    bool forceLegacyDrop = false;  // "--legacy-drop"
    bool forceOleDrop = false;     // "--ole-drop"
    std::shared_ptr<SearchRunState> run = std::make_shared<SearchRunState>();
    std::unique_ptr<SearchOutcome> shown;  // the result of view 1, owned here
    ResultViewState viewState;
    std::shared_ptr<struct ResultsViewData> results;  // the results view's rows, sort and thumbnails
    ThemeState theme;
    DropState drop;
    bool statusIsDropMode = false;  // the status line shows the drop-mode message
    // Views whose controls exist: the start view's are made with the window,
    // the others when they are first needed (EnsureView).
    std::array<bool, kViewCount> viewMade{};
    // The folder lists show the shell's icons; before, an empty placeholder list.
    bool folderIcons = false;
    HIMAGELIST folderIconPlaceholder = nullptr;
    // The work left for after the first paint (icons, the views not shown
    // yet), one step per idle-start timer message, and whether it is done.
    int idleStartStep = 0;
    bool idleStartDone = false;
};

// --- main window and start view ---

HFONT Font(const App& app, FontRole role);
// A size given in pixels at 96 DPI, in pixels of the window's DPI.
int Scale(const App& app, int px96);
// Shows the controls of `view` only (made first if need be), applies the
// start view's running state.
void ShowView(App& app, ViewId view);
// Makes the controls of `view` when they do not exist yet: created in table
// order, set up, labelled in the current language, themed, open to drops and
// laid out, exactly as if they had been made with the window.
void EnsureView(App& app, ViewId view);
// The start view's status line; any text but the drop-mode message clears
// statusIsDropMode.
void SetStatusText(App& app, const std::wstring& text);
void SetDropModeStatus(App& app, const std::wstring& text);
// Adds the folder a path stands for (the path itself, or a file's or link's
// parent folder) to the search folders unless it is listed already.
bool AddSearchFolder(App& app, const std::wstring& path);
// The folder a dropped or chosen path stands for: an existing directory that
// is not a link or mount point, else its parent folder when that is one.
std::optional<std::wstring> ResolveFolderToAdd(const std::wstring& path);
// A row of the folder list or the ignore list: last component with the
// shell's small icon, full path.
void InsertFolderRow(HWND list, const std::wstring& folder);
// SaveSettings with the window's placement.
void SaveAppSettings(App& app);

}  // namespace imagotwin
