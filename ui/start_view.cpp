/*
 * Runs the start view: the list of search folders, the choice between exact and similar search
 * with its threshold trackbar, and the button that starts or cancels a search on a worker thread.
 * FillStartView copies app.settings into the controls and CopyStartView copies them back;
 * app.settings.folders is kept row for row in step with the folder list. A search saves the
 * settings, resets the shared SearchRunState, starts a progress timer and a detached thread, which
 * posts kSearchDoneMessage with a heap outcome that OnSearchDone takes ownership of. Folder icons
 * come from the shell lazily through LVN_GETDISPINFO, once AttachFolderIcons has replaced the
 * placeholder image list.
 */
#include "ui/start_view.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "cache/feature_cache.h"
#include "engine/pipeline.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/folder_paths.h"
#include "ui/messages.h"
#include "ui/results_view.h"
#include "ui/search_run.h"
#include "ui/settings_view.h"
#include "ui/settings_win.h"

namespace imagotwin {
namespace {

constexpr COLORREF kPlaceholderGrey = RGB(140, 140, 140);

// Reparse points are refused, so symbolic links, junctions and mount points never count as plain
// directories.
bool isPlainDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);  // links and mount points alike
}

// The system's small-icon image list, shared by every folder list.
HIMAGELIST systemSmallIcons() {
    SHFILEINFOW info{};
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

int folderIconIndex(const std::wstring& folder) {
    SHFILEINFOW info{};
    // A nonzero return means the shell knows the folder; iIcon then indexes the shared system
    // list.
    if (SHGetFileInfoW(folder.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) return info.iIcon;
    // The shell has no icon for it: the generic folder icon.
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        return info.iIcon;
    // Falls back to index 0 of the system list when even the generic lookup fails.
    return 0;
}

void setUpFolderList(App& app, HWND list, int firstColumnWidth96) {
    if (!list) return;
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
    // Until the shell's icon list is attached (after the first paint), an
    // empty list of the same icon size keeps the names where they will stay.
    if (!app.folderIcons && !app.folderIconPlaceholder)
        app.folderIconPlaceholder = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                     ILC_COLOR32 | ILC_MASK, 0, 1);
    // Once folderIcons is set, lists set up later go straight to the system list and the
    // placeholder is never created.
    ListView_SetImageList(list, app.folderIcons ? systemSmallIcons() : app.folderIconPlaceholder, LVSIL_SMALL);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(UiText(39));
    // First-column widths are given at 96 DPI and scaled: 260 for the search list and 120 for the
    // ignore list. The second column starts at 600 until FitFolderListColumns stretches it.
    column.cx = Scale(app, firstColumnWidth96);
    ListView_InsertColumn(list, 0, &column);
    column.pszText = const_cast<wchar_t*>(UiText(40));
    column.cx = Scale(app, 600);
    ListView_InsertColumn(list, 1, &column);
}

// Only the text is set (LVCF_TEXT), so column widths the user dragged survive a language change.
void relabelFolderList(HWND list) {
    if (!list) return;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<wchar_t*>(UiText(39));
    ListView_SetColumn(list, 0, &column);
    column.pszText = const_cast<wchar_t*>(UiText(40));
    ListView_SetColumn(list, 1, &column);
}

void setThresholdLabel(App& app, int value) {
    SetWindowTextW(Control(app, kThresholdLabelId), (std::to_wstring(value) + L"%").c_str());
}

bool isChecked(const App& app, int id) { return SendMessageW(Control(app, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void setChecked(App& app, int id, bool on) {
    SendMessageW(Control(app, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The threshold applies only to similar search, so the trackbar is enabled only while that radio
// button is checked.
void enableTrackbarForChoice(App& app) {
    EnableWindow(Control(app, kThresholdTrackId), isChecked(app, kSimilarRadioId));
}

void removeSelectedFolders(App& app) {
    HWND list = Control(app, kFolderListId);
    const int count = ListView_GetItemCount(list);
    // Walking from the last row keeps the indices of rows not yet visited valid after each delete,
    // and the same index erases the matching model entry. For example, with rows 1 and 3 of 5
    // selected, row 3 goes first, then row 1, leaving the old rows 0, 2 and 4.
    for (int row = count - 1; row >= 0; --row) {
        if (!(ListView_GetItemState(list, row, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        ListView_DeleteItem(list, row);
        // The model entry is erased only when that index exists; otherwise the row is removed from
        // the list alone.
        if (row < static_cast<int>(app.settings.folders.size()))
            app.settings.folders.erase(app.settings.folders.begin() + row);
    }
    InvalidateRect(list, nullptr, TRUE);  // the placeholder text when it became empty
}

void startSearch(App& app) {
    // With no folders nothing is saved or started, and the user only sees the message UiText(54).
    if (app.settings.folders.empty()) {
        Dialogs().messageBox(app.window, UiText(54), UiText(0), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The controls are copied and saved first, so the request and the settings file both hold what
    // the view shows.
    CopyStartView(app);
    SaveAppSettings(app);
    SearchRequest request = searchRequestFromSettings(app.settings, defaultCachePath());

    // Counters are reset before the first tick so a previous run's numbers never show. running
    // must be true before ApplyRunningState so the button and the progress bar switch to their
    // running state.
    SearchRunState& run = *app.run;
    run.cancel = false;
    run.current = 0;
    run.total = 0;
    run.phase = kPhaseDiscover;
    run.running = true;
    ApplyRunningState(app);
    SetTimer(app.window, kProgressTimerId, kProgressTimerMs, nullptr);
    // Calling the tick at once shows the discover phase without waiting kProgressTimerMs.
    OnSearchTimer(app);

    try {
        // The thread works on its own copy of app.run and of the window handle and owns the
        // request by move; it reaches the UI only by posting a message.
        std::thread([state = app.run, request = std::move(request), window = app.window] {
            auto outcome = std::make_unique<SearchOutcome>();
            outcome->thumbW = request.thumbW;
            outcome->thumbH = request.thumbH;
            outcome->algo = request.algo;
            // Called on the worker thread. The three fields are stored one after another, so a
            // timer tick may see a phase and counts taken at slightly different moments.
            const ProgressSink sink = [&state](const char* phase, uint64_t done, uint64_t total) {
                state->phase.exchange(phase);
                state->current.exchange(done);
                state->total.exchange(total);
            };
            // runSearch watches state->cancel, which cancelSearch sets from the UI thread.
            outcome->result = runSearch(request, sink, state->cancel);
            // The window frees the outcome; when it has gone away, nobody will.
            SearchOutcome* raw = outcome.release();
            if (!PostMessageW(window, kSearchDoneMessage, 0, reinterpret_cast<LPARAM>(raw))) delete raw;
        }).detach();
    } catch (const std::system_error& e) {
        // No thread could be started: nothing runs, so the view goes back to idle.
        run.running = false;
        KillTimer(app.window, kProgressTimerId);
        ApplyRunningState(app);
        // std::thread reports a failure to start with std::system_error; its message is narrow
        // text, converted from UTF-8 for the dialog.
        Dialogs().messageBox(app.window, uiStringFromUtf8(e.what()), UiText(0), MB_OK | MB_ICONERROR);
    }
}

void cancelSearch(App& app) {
    // Only the flag is set. The worker ends on its own and OnSearchDone still follows, so running
    // stays true until then.
    app.run->cancel = true;
    SetStatusText(app, UiText(52));
}

}  // namespace

std::optional<std::wstring> ResolveFolderToAdd(const std::wstring& path) {
    // A path that is not a plain directory is replaced by parentFolderOf(path), so a file stands
    // for a folder holding it; the result must itself be a plain directory or nothing is added.
    std::wstring folder = isPlainDirectory(path) ? path : parentFolderOf(path);
    if (!isPlainDirectory(folder)) return std::nullopt;
    return folder;
}

void InsertFolderRow(HWND list, const std::wstring& folder) {
    if (!list) return;
    const wchar_t* name = PathFindFileNameW(folder.c_str());
    std::wstring first = name ? name : L"";
    // PathFindFileName of "C:\" is "C:\" itself; strip separators so a root shows whole.
    while (!first.empty() && (first.back() == L'\\' || first.back() == L'/')) first.pop_back();
    // A name made only of separators falls back to the full path.
    if (first.empty()) first = folder;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // Rows are always appended, matching the push_back order of settings.folders.
    item.iItem = ListView_GetItemCount(list);
    item.pszText = first.data();
    // Asking the shell for a folder's icon costs milliseconds each: rows ask
    // when they are first shown (LVN_GETDISPINFO), so a long saved list
    // does not slow the start.
    item.iImage = I_IMAGECALLBACK;
    const int row = ListView_InsertItem(list, &item);
    // Column 1 holds the full path, and OpenFolderRow and the icon lookup read it back from there;
    // a failed insert gets no second column.
    if (row >= 0) ListView_SetItemText(list, row, 1, const_cast<wchar_t*>(folder.c_str()));
}

bool AddSearchFolder(App& app, const std::wstring& path) {
    std::optional<std::wstring> folder = ResolveFolderToAdd(path);
    if (!folder) return false;
    // A folder that sameFolderPath matches with one already listed is refused, leaving the list
    // and the model unchanged.
    for (const std::wstring& listed : app.settings.folders)
        if (sameFolderPath(listed, *folder)) return false;
    app.settings.folders.push_back(*folder);
    InsertFolderRow(Control(app, kFolderListId), *folder);
    return true;
}

void SetStatusText(App& app, const std::wstring& text) {
    // statusIsDropMode records which kind of text the line shows: this clears it before writing,
    // and SetDropModeStatus sets it after.
    app.statusIsDropMode = false;
    SetWindowTextW(Control(app, kStatusLineId), text.c_str());
}

void SetDropModeStatus(App& app, const std::wstring& text) {
    SetWindowTextW(Control(app, kStatusLineId), text.c_str());
    app.statusIsDropMode = true;
}

void SaveAppSettings(App& app) { SaveSettings(app.settings, app.window); }

void SetUpStartView(App& app) {
    setUpFolderList(app, Control(app, kFolderListId), 260);
    HWND track = Control(app, kThresholdTrackId);
    // The range 0 to 100 matches the percentage threshold, with a tick every 10 and page steps of
    // 5. The label reads 75 until FillStartView writes the model's value.
    SendMessageW(track, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    SendMessageW(track, TBM_SETTICFREQ, 10, 0);
    SendMessageW(track, TBM_SETPAGESIZE, 0, 5);
    setThresholdLabel(app, 75);
}

void SetUpIgnoreList(App& app) { setUpFolderList(app, Control(app, kIgnoreListId), 120); }

void AttachFolderIcons(App& app) {
    // Does its work once. After a success folderIcons stays true, while a null system list leaves
    // the placeholder in place for a later call.
    if (app.folderIcons) return;
    HIMAGELIST icons = systemSmallIcons();
    if (!icons) return;
    app.folderIcons = true;
    for (int id : {kFolderListId, kIgnoreListId})
        if (HWND list = Control(app, id)) {
            // Rows whose icon was still unresolved ask again through LVN_GETDISPINFO on the
            // repaint, now that folderIcons is set.
            ListView_SetImageList(list, icons, LVSIL_SMALL);
            InvalidateRect(list, nullptr, FALSE);
        }
    // The placeholder is destroyed only after both lists point at the system list, so no list
    // keeps a freed image list.
    if (app.folderIconPlaceholder) ImageList_Destroy(app.folderIconPlaceholder);
    app.folderIconPlaceholder = nullptr;
}

void RelabelStartView(App& app) {
    relabelFolderList(Control(app, kFolderListId));
    relabelFolderList(Control(app, kIgnoreListId));
    // 38 and 37 are the button's running and idle labels, the same choice ApplyRunningState makes.
    SetWindowTextW(Control(app, kSearchButtonId), UiText(app.run->running ? 38 : 37));
}

void FitFolderListColumns(App& app) {
    for (int id : {kFolderListId, kIgnoreListId}) {
        HWND list = Control(app, id);
        if (!list) continue;
        // Filling the rest of the width is what the list does for its last
        // column; asking it again for the width it has costs a pass over
        // every row, so a layout that changed nothing skips it.
        RECT client;
        GetClientRect(list, &client);
        // For example, with a client width of 800 and a first column of 260, rest is 540; if
        // column 1 is already 540 and the list is not scrolled sideways, the resize is skipped.
        const int rest = client.right - ListView_GetColumnWidth(list, 0);
        if (rest > 0 && rest == ListView_GetColumnWidth(list, 1) && GetScrollPos(list, SB_HORZ) == 0) continue;
        ListView_SetColumnWidth(list, 1, LVSCW_AUTOSIZE_USEHEADER);
    }
}

void FillStartView(App& app) {
    setChecked(app, kExactRadioId, app.settings.exact);
    setChecked(app, kSimilarRadioId, !app.settings.exact);
    setChecked(app, kSubfoldersCheckId, app.settings.recursive);
    // The label is set directly as well, since only OnStartScroll updates it from the trackbar.
    SendMessageW(Control(app, kThresholdTrackId), TBM_SETPOS, TRUE, app.settings.threshold);
    setThresholdLabel(app, app.settings.threshold);
    enableTrackbarForChoice(app);
}

void CopyStartView(App& app) {
    app.settings.exact = isChecked(app, kExactRadioId);
    app.settings.recursive = isChecked(app, kSubfoldersCheckId);
    // Clamped through kThresholdRange, so the model stays within range whatever the control
    // reports.
    app.settings.threshold =
        kThresholdRange.clamp(static_cast<int>(SendMessageW(Control(app, kThresholdTrackId), TBM_GETPOS, 0, 0)));
}

void ApplyRunningState(App& app) {
    const bool running = app.run->running;
    const bool startShown = app.view == ViewId::Start;
    // The status line shows whenever the start view does; the progress bar shows only while a
    // search also runs. SW_SHOWNA shows them without activating them.
    ShowWindow(Control(app, kProgressBarId), running && startShown ? SW_SHOWNA : SW_HIDE);
    ShowWindow(Control(app, kStatusLineId), startShown ? SW_SHOWNA : SW_HIDE);
    SetWindowTextW(Control(app, kSearchButtonId), UiText(running ? 38 : 37));
}

bool OnStartCommand(App& app, int id, int notifyCode) {
    switch (id) {
        case kAddFolderId:
            // The link reports STN_CLICKED; its other notifications are still claimed as handled.
            if (notifyCode != STN_CLICKED) return true;
            // A cancelled dialog adds nothing, and AddSearchFolder silently drops a folder that is
            // already listed or not a plain directory.
            if (auto folder = Dialogs().browseFolder(app.window, UiText(89))) AddSearchFolder(app, *folder);
            return true;
        case kRemoveFolderId:
            if (notifyCode == STN_CLICKED) removeSelectedFolders(app);
            return true;
        case kExactRadioId:
        case kSimilarRadioId:
            // Any notification from either radio button re-evaluates the trackbar from the check
            // state, whichever button sent it.
            enableTrackbarForChoice(app);
            return true;
        case kSettingsLinkId:
            if (notifyCode != STN_CLICKED) return true;
            // The settings view is filled before it is shown, so it never appears with stale
            // values.
            FillSettingsView(app);
            ShowView(app, ViewId::Settings);
            return true;
        case kSearchButtonId:
            if (notifyCode != BN_CLICKED) return true;
            // One button serves both actions; while a search runs it only asks for cancellation.
            if (app.run->running) cancelSearch(app);
            else startSearch(app);
            return true;
        default:
            return false;
    }
}

void OpenFolderRow(HWND list, int row) {
    if (row < 0) return;
    // ListView_GetItemText copies at most the buffer's size; a row with an empty path opens
    // nothing.
    std::vector<wchar_t> path(32768);
    ListView_GetItemText(list, row, 1, path.data(), static_cast<int>(path.size()));
    if (path[0]) ShellExecuteW(nullptr, L"open", path.data(), nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT FolderListCustomDraw(App& app, const NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            // Asking for the post-paint stage lets the placeholder text be drawn over the list
            // after its normal painting.
            return CDRF_NOTIFYPOSTPAINT;
        case CDDS_POSTPAINT: {
            HWND list = draw.nmcd.hdr.hwndFrom;
            // A list with rows gets nothing extra drawn.
            if (ListView_GetItemCount(list) != 0) return CDRF_DODEFAULT;
            RECT area;
            GetClientRect(list, &area);
            // The header's height is taken off the client area's top, so the text is centred in
            // the space below the header.
            if (HWND header = ListView_GetHeader(list)) {
                RECT headerRect;
                if (GetWindowRect(header, &headerRect)) area.top += headerRect.bottom - headerRect.top;
            }
            HDC dc = draw.nmcd.hdc;
            HGDIOBJ oldFont = SelectObject(dc, Font(app, FontRole::Normal));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kPlaceholderGrey);
            DrawTextW(dc, UiText(35), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            // The old font is put back because the DC belongs to the list.
            SelectObject(dc, oldFont);
            return CDRF_DODEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

bool OnStartNotify(App& app, const NMHDR& header, LRESULT& result) {
    // Both folder lists (this one and the ignore list) hold InsertFolderRow's rows.
    if (header.code == LVN_GETDISPINFOW &&
        (header.idFrom == static_cast<UINT_PTR>(kFolderListId) || header.idFrom == static_cast<UINT_PTR>(kIgnoreListId))) {
        // The list reads its answer from this same structure, so the const is cast away to fill
        // it.
        auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
        // Before AttachFolderIcons no index is given and LVIF_DI_SETITEM is not set, so the list
        // asks again later.
        if ((info.item.mask & LVIF_IMAGE) && !app.folderIcons) {
            info.item.iImage = I_IMAGENONE;  // asked again once the icons are attached
        } else if (info.item.mask & LVIF_IMAGE) {
            std::vector<wchar_t> path(32768);
            ListView_GetItemText(header.hwndFrom, info.item.iItem, 1, path.data(), static_cast<int>(path.size()));
            // The path comes from column 1, where InsertFolderRow put it.
            info.item.iImage = folderIconIndex(path.data());
            info.item.mask |= LVIF_DI_SETITEM;  // the list keeps it: asked once per row
        }
        result = 0;
        return true;
    }
    // Beyond the icon lookup, only the search-folder list's notifications are handled here.
    if (header.idFrom != static_cast<UINT_PTR>(kFolderListId)) return false;
    switch (header.code) {
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE) removeSelectedFolders(app);
            result = 0;
            return true;
        case NM_DBLCLK:
            OpenFolderRow(header.hwndFrom, reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
            result = 0;
            return true;
        case NM_CUSTOMDRAW:
            result = FolderListCustomDraw(app, reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
            return true;
        default:
            return false;
    }
}

bool OnStartScroll(App& app, HWND control) {
    // Only the threshold trackbar is handled; its position is read on every scroll message to keep
    // the label current.
    if (control != Control(app, kThresholdTrackId)) return false;
    setThresholdLabel(app, static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0)));
    return true;
}

void OnSearchTimer(App& app) {
    const SearchRunState& run = *app.run;
    // A tick when no search is running does nothing.
    if (!run.running) return;
    // Both counters are read once, so the text and the bar use the same pair.
    const uint64_t current = run.current, total = run.total;
    // "Cancelling ..." stays until the search ends: the engine keeps
    // reporting while it winds down, and the user must see the request was taken.
    if (!run.cancel) SetStatusText(app, searchProgressText(run.phase, current, total));
    const ProgressBarState bar = searchProgressBar(current, total);
    HWND progress = Control(app, kProgressBarId);
    // The range is set on every tick because total may change between ticks.
    SendMessageW(progress, PBM_SETRANGE32, 0, bar.maximum);
    SendMessageW(progress, PBM_SETPOS, bar.position, 0);
}

void OnSearchDone(App& app, LPARAM lParam) {
    // Taking ownership first frees the outcome on every return path below.
    std::unique_ptr<SearchOutcome> outcome(reinterpret_cast<SearchOutcome*>(lParam));
    app.run->running = false;
    KillTimer(app.window, kProgressTimerId);
    ApplyRunningState(app);
    // A null outcome only ends the running state.
    if (!outcome) return;
    const SearchResult& result = outcome->result;
    // Cancellation is checked before an error, and an error before an empty result; only a result
    // with groups is passed on to ShowSearchResult, together with the outcome.
    if (result.cancelled) {
        SetStatusText(app, UiText(53));
    } else if (!result.error.empty()) {
        Dialogs().messageBox(app.window, uiStringFromUtf8(result.error), UiText(0), MB_OK | MB_ICONERROR);
    } else if (result.groups.empty()) {
        Dialogs().messageBox(app.window, noDuplicatesText(result), UiText(0), MB_OK | MB_ICONINFORMATION);
    } else {
        SetStatusText(app, L"");
        ShowSearchResult(app, std::move(outcome));
    }
}

}  // namespace imagotwin
