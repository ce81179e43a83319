// The results view: list 203 reads the display rows (results/display_rows.h)
// and the view state, thumbnails come from the two queue workers, and the
// commands call the selection rules, the file actions and the export writers
// of results/.
#include "ui/results_view.h"

#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "common/utf.h"
#include "imaging/decode.h"
#include "results/export.h"
#include "results/file_ops.h"
#include "ui/app.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/results_text.h"
#include "ui/results_view_ids.h"
#include "ui/settings_win.h"
#include "ui/thumbnail_queue.h"
#include "ui/ui_text.h"

namespace imagotwin {

namespace fs = std::filesystem;

// What the view keeps beside App::shown and App::viewState.
struct ResultsViewData {
    // Rebuilt by rebuild() from the shown result, the view state and the sort; its files vector
    // maps list rows to file indexes.
    DisplayRows rows;
    SortChoice sort;
    // Indexed by file index, not row; ShowSearchResult sizes it to the result's file count.
    std::vector<int> slots;  // per file: -1 not requested, -2 requested, else image index
    // Also set on the list with ListView_SetImageList; createImageList destroys the one it
    // replaces.
    HIMAGELIST images = nullptr;
    // Made once in SetUpResultsView; finished records come back to the window as
    // kThumbnailReadyMessage.
    std::unique_ptr<ThumbnailQueue> queue;
    // No width stored and none dragged by the user: the columns follow the
    // list's width, and nothing is stored at the end.
    bool fittedColumns = false;
};

namespace {

// Index of the grey image that createImageList adds first.
constexpr int kPlaceholderImage = 0;
constexpr int kSlotNotRequested = -1;
constexpr int kSlotRequested = -2;

HWND list(const App& app) { return GetDlgItem(app.window, kResultsListControlId); }

// Creates the view data on first use, so callers never get a null reference.
ResultsViewData& data(App& app) {
    if (!app.results) app.results = std::make_shared<ResultsViewData>();
    return *app.results;
}

// True only when there is a shown outcome and the view data exists.
bool shown(const App& app) { return app.shown && app.results; }

void setStatus(App& app, const std::wstring& text) {
    SetWindowTextW(GetDlgItem(app.window, kResultsSummaryId), text.c_str());
}

std::wstring wide(const std::string& utf8) { return utf8ToWide(utf8, LoneSurrogates::Replace); }

void fillSortChoices(App& app) {
    HWND combo = GetDlgItem(app.window, kSortComboId);
    if (!combo) return;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The entries are strings 20 onward in SortMode order, so a combo index equals a mode, which
    // applySort and OnResultsCommand rely on.
    for (int i = 0; i < kSortModeCount; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiText(20 + i)));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(data(app).sort.mode), 0);
}

void setHeaderArrow(App& app, const HeaderArrow& arrow) {
    HWND header = ListView_GetHeader(list(app));
    if (!header) return;
    for (int col = 0; col < kResultColumnCount; ++col) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        // The current format is read first so only the sort bits change; a column number outside
        // the range leaves every column without an arrow.
        Header_GetItem(header, col, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (col == arrow.column) item.fmt |= arrow.up ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, col, &item);
    }
}

// Rebuilds the rows after a new result, a sort change or a file action: the
// item count changes without scrolling, the visible rows repaint, the arrow
// and the summary line follow.
void rebuild(App& app) {
    ResultsViewData& d = data(app);
    // data() has already created the view data even when nothing is shown.
    if (!app.shown) return;
    d.rows = BuildDisplayRows(app.shown->result, app.viewState, d.sort.mode, d.sort.reverse);
    HWND lv = list(app);
    // These flags keep the scroll position and skip a full invalidation, so the InvalidateRect
    // below repaints without erasing the background.
    ListView_SetItemCountEx(lv, static_cast<int>(d.rows.files.size()), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    InvalidateRect(lv, nullptr, FALSE);
    setHeaderArrow(app, d.rows.arrow);
    setStatus(app, ResultsSummaryText(d.rows.groupCount, d.rows.files.size(), app.shown->algo));
}

void redrawVisibleRows(App& app) {
    HWND lv = list(app);
    const int top = ListView_GetTopIndex(lv);
    const int count = ListView_GetCountPerPage(lv);
    // The end index is inclusive, so top + count also covers a partly visible row below the full
    // ones.
    ListView_RedrawItems(lv, top, top + count);
}

void createImageList(App& app) {
    ResultsViewData& d = data(app);
    // The thumbnail size is clamped to at least one pixel, so the image list and bitmap get
    // positive sizes.
    const int w = std::max(1, app.shown->thumbW), h = std::max(1, app.shown->thumbH);
    HIMAGELIST images = ImageList_Create(w, h, ILC_COLOR24, 64, 64);
    if (images) {
        // Image 0: the grey placeholder every row shows until its thumbnail arrives.
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT r{0, 0, w, h};
        HBRUSH grey = CreateSolidBrush(RGB(225, 225, 225));
        FillRect(dc, &r, grey);
        DeleteObject(grey);
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        // Added first, so it gets index 0, which matches kPlaceholderImage; when ImageList_Create
        // fails the list gets no images and d.images stays null.
        ImageList_Add(images, bmp, nullptr);
        DeleteObject(bmp);
    }
    HIMAGELIST previous = ListView_SetImageList(list(app), images, LVSIL_SMALL);
    // The old result's image indexes die with the old list, which is why ShowSearchResult resets
    // every slot before calling this.
    if (previous) ImageList_Destroy(previous);
    d.images = images;
}

// A thumbnail's RGB rows as a top-down 24-bit DIB (blue, green, red; rows
// padded to 4 bytes).
HBITMAP thumbnailBitmap(const ThumbnailRecord& t) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = t.width;
    // A negative height makes the DIB top-down, so row 0 of the record is the top row.
    info.bmiHeader.biHeight = -t.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) return bmp;
    // Rows are rounded up to 4 bytes: width 5 gives 15 bytes, padded to 16.
    const size_t stride = (size_t(t.width) * 3 + 3) & ~size_t(3);
    auto* out = static_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < t.height; ++y) {
        // Source rows are packed, width times 3 bytes each, with no padding.
        const uint8_t* src = t.rgb.data() + size_t(y) * size_t(t.width) * 3;
        uint8_t* dst = out + size_t(y) * stride;
        for (int32_t x = 0; x < t.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    // Finishes GDI work before the bitmap is handed to the image list.
    GdiFlush();
    return bmp;
}

std::vector<uint8_t> renderForList(const ThumbnailRequest& r) {
    std::vector<uint8_t> bytes, rgb;
    // A read or decode failure gives an empty pixel vector.
    if (!readFileBytes(r.path, bytes) || !renderThumbnail(bytes, r.width, r.height, rgb)) return {};
    return rgb;
}

void copyText(const std::wstring& text, LVITEMW& item) {
    if (!item.pszText || item.cchTextMax <= 0) return;
    // Truncates to the buffer, leaving room for the terminator; a buffer of 1 gets an empty
    // string.
    const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
    std::wmemcpy(item.pszText, text.data(), n);
    item.pszText[n] = L'\0';
}

// file is an index into result.files, not a list row; columns are name, size, dimensions,
// similarity and full path.
std::wstring cellText(const App& app, size_t file, int column) {
    const ResultFile& f = app.shown->result.files[file];
    switch (column) {
        case 0: return f.path.filename().wstring();
        case 1: return wide(formatFileSize(f.size));
        case 2: return wide(formatDimensions(f.width, f.height));
        case 3: return wide(formatSimilarity(app.results->rows.similarity[file]));
        case 4: return f.path.wstring();
        default: return {};
    }
}

void onGetDispInfo(App& app, NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    ResultsViewData& d = *app.results;
    // The list can ask for a row the rows no longer hold; those requests are ignored.
    if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= d.rows.files.size()) return;
    const size_t file = d.rows.files[static_cast<size_t>(item.iItem)];
    if (item.mask & LVIF_TEXT) copyText(cellText(app, file, item.iSubItem), item);
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) {
        int& slot = d.slots[file];
        // A file is queued only once; while requested it shows the placeholder. Without a queue
        // the slot stays -1 and the request is tried again on a later paint.
        if (slot == kSlotNotRequested && d.queue) {
            slot = kSlotRequested;
            d.queue->push(file, app.shown->result.files[file].path, app.shown->thumbW, app.shown->thumbH);
        }
        item.iImage = slot >= 0 ? slot : kPlaceholderImage;
    }
    if (item.mask & LVIF_STATE) {
        // Answered for LVM_GETITEMSTATE too (callback mask), so automation
        // and accessibility tools read the ticks.
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(app.viewState.isTicked(file) ? 2 : 1);
        item.stateMask |= LVIS_STATEIMAGEMASK;
    }
}

LRESULT onCustomDraw(App& app, NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        // Asks for one notification per item so colours and font can be set row by row.
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            const ResultsViewData& d = *app.results;
            const size_t row = draw.nmcd.dwItemSpec;
            if (row >= d.rows.files.size()) return CDRF_DODEFAULT;
            const size_t file = d.rows.files[row];
            // Groups alternate between the two band colours by the parity of their group number.
            const bool odd = d.rows.groupNumber[file] % 2 == 1;
            draw.clrTextBk = ThemeColour(app, odd ? kColourBandA : kColourBandB);
            const bool reference = d.rows.reference[file] != 0;
            draw.clrText = ThemeColour(app, reference ? kColourReference : kColourResultsText);
            if (reference) {
                SelectObject(draw.nmcd.hdc, Font(app, FontRole::Bold));
                // CDRF_NEWFONT tells the list that a font was selected into the DC.
                return CDRF_NEWFONT;
            }
            return CDRF_DODEFAULT;
        }
        default: return CDRF_DODEFAULT;
    }
}

void toggleRow(App& app, int row) {
    ResultsViewData& d = *app.results;
    if (row < 0 || static_cast<size_t>(row) >= d.rows.files.size()) return;
    const size_t file = d.rows.files[static_cast<size_t>(row)];
    // The tick vector may be shorter than the file indexes; such files are left alone.
    if (file >= app.viewState.ticked.size()) return;
    app.viewState.ticked[file] = app.viewState.ticked[file] ? 0 : 1;
    ListView_RedrawItems(list(app), row, row);
}

// Space: every selected row gets the opposite of the first selected row's tick.
void toggleSelectedRows(App& app) {
    ResultsViewData& d = *app.results;
    HWND lv = list(app);
    int row = ListView_GetNextItem(lv, -1, LVNI_SELECTED);
    if (row < 0 || static_cast<size_t>(row) >= d.rows.files.size()) return;
    // If the first selected row is ticked, every selected row is unticked, and the other way
    // round.
    const uint8_t value = app.viewState.isTicked(d.rows.files[static_cast<size_t>(row)]) ? 0 : 1;
    for (; row >= 0; row = ListView_GetNextItem(lv, row, LVNI_SELECTED)) {
        if (static_cast<size_t>(row) >= d.rows.files.size()) break;
        const size_t file = d.rows.files[static_cast<size_t>(row)];
        if (file < app.viewState.ticked.size()) app.viewState.ticked[file] = value;
    }
    // The whole list is invalidated, since the selected rows may be scattered.
    InvalidateRect(lv, nullptr, FALSE);
}

void openFile(App& app, int row) {
    const ResultsViewData& d = *app.results;
    if (row < 0 || static_cast<size_t>(row) >= d.rows.files.size()) return;
    const fs::path& path = app.shown->result.files[d.rows.files[static_cast<size_t>(row)]].path;
    // Opens the file with its associated program.
    ShellExecuteW(app.window, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void applySort(App& app, SortChoice choice) {
    data(app).sort = choice;
    // The combo follows the choice, because header clicks also come through here.
    SendMessageW(GetDlgItem(app.window, kSortComboId), CB_SETCURSEL, static_cast<WPARAM>(choice.mode), 0);
    rebuild(app);
}

void showContextMenu(App& app) {
    HMENU menu = BuildResultsContextMenu(app);
    if (!menu) return;
    POINT at;
    GetCursorPos(&at);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, app.window, nullptr);
    DestroyMenu(menu);
}

// --- file actions ---

enum class Action { Recycle, Move, Delete };

// Steps in order: collect the targets, warn when a whole group is ticked, confirm with the count,
// ask for a folder for Move, run the action, rebuild, then report.
void runDestructive(App& app, Action action) {
    ResultsViewData& d = *app.results;
    SearchResult& result = app.shown->result;
    const std::vector<size_t> targets = actionTargets(d.rows.files, app.viewState);
    DialogHost& dialogs = Dialogs();
    if (targets.empty()) {
        dialogs.messageBox(app.window, UiText(68), UiText(0), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // This warning defaults to No, so pressing Enter cancels.
    if (firstGroupWithAllTicked(result, app.viewState) &&
        dialogs.messageBox(app.window, UiText(69), UiText(70), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // Strings 72, 73 and 74 are the questions for recycle, move and delete.
    const int questionId = action == Action::Recycle ? 72 : action == Action::Move ? 73 : 74;
    const UINT questionType =
        action == Action::Delete ? MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 : MB_YESNO | MB_ICONQUESTION;
    if (dialogs.messageBox(app.window, FormatUiText(questionId, targets.size()), UiText(71), questionType) != IDYES)
        return;
    fs::path folder;
    if (action == Action::Move) {
        const std::optional<std::wstring> chosen = dialogs.browseFolder(app.window, UiText(75));
        if (!chosen) return;
        folder = *chosen;
    }
    // The lambda picks the operation for each path; folder is captured by reference and is set
    // only for Move.
    const ActionReport report = runFileAction(result, app.viewState, targets, [&](const fs::path& p) {
        switch (action) {
            case Action::Recycle: return recycleFile(p);
            case Action::Move: return moveFileToFolder(p, folder);
            default: return deleteFilePermanently(p);
        }
    });
    // The rows are rebuilt even after failures, since some files may have succeeded.
    rebuild(app);
    if (report.failed > 0) {
        // The per-file failure lines follow the counts in the same message.
        dialogs.messageBox(app.window, FormatUiText(76, report.succeeded, report.failed) + wide(report.failureLines),
                           UiText(0), MB_OK | MB_ICONWARNING);
    } else {
        setStatus(app, FormatUiText(77, report.succeeded));
    }
}

void removeFromList(App& app) {
    // Every ticked file gets its removed mark, not only the rows on view; rebuild then builds the
    // rows again from the view state.
    for (size_t i = 0; i < app.viewState.ticked.size(); ++i)
        if (app.viewState.ticked[i]) app.viewState.removed[i] = 1;
    rebuild(app);
}

void renameFile(App& app) {
    const std::optional<size_t> target = renameTarget(app.results->rows.files, app.viewState);
    if (!target) return;
    ResultFile& file = app.shown->result.files[*target];
    const std::wstring oldName = file.path.filename().wstring();
    // A full path as the default name opens the dialog in the file's folder.
    const std::optional<std::wstring> answer =
        Dialogs().saveFileName(app.window, L"", file.path.wstring(), std::wstring(L"*.*\0*.*\0", 8));
    if (!answer) return;
    // Only the file name of the answer is used, so picking another folder in the dialog still
    // renames in the file's own folder.
    const std::wstring newName = fs::path(*answer).filename().wstring();
    if (newName.empty() || newName == oldName) return;
    const fs::path newPath = file.path.parent_path() / newName;
    std::error_code ec;
    std::error_code statusEc;
    // symlink_status makes a dangling link at the new path count as existing; a status error falls
    // through to the rename, which reports its own error.
    const fs::file_status st = fs::symlink_status(newPath, statusEc);
    if (fs::exists(st)) {
        ec = std::make_error_code(std::errc::file_exists);
    } else {
        // Never over a file that appears between the check and the rename.
        renameNoReplace(file.path, newPath, ec);
    }
    if (ec) {
        // An existing target shows the generic EEXIST text; other errors use the system's text.
        const std::string text = ec == std::errc::file_exists ? std::generic_category().message(EEXIST)
                                                             : systemErrorText(ec);
        Dialogs().messageBox(app.window, newName + L": " + wide(text), UiText(0), MB_OK | MB_ICONERROR);
        return;
    }
    // The path changes only after a successful rename, and rebuild shows the new name and path.
    file.path = newPath;
    rebuild(app);
}

void openFolder(App& app) {
    const std::optional<size_t> target = openFolderTarget(app.results->rows.files, app.viewState);
    if (!target) return;
    const fs::path& path = app.shown->result.files[*target].path;
    // Explorer opens the folder with the file selected; only when no item list can be made does
    // the code open the parent folder itself.
    if (PIDLIST_ABSOLUTE pidl = ILCreateFromPathW(path.c_str())) {
        SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
        ILFree(pidl);
        return;
    }
    std::wstring parent = path.wstring();
    const size_t cut = parent.find_last_of(L"\\/");
    parent = cut == std::wstring::npos ? std::wstring() : parent.substr(0, cut);
    while (!parent.empty() && (parent.back() == L'\\' || parent.back() == L'/')) parent.pop_back();
    ShellExecuteW(app.window, L"open", parent.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// --- export ---

void exportResult(App& app) {
    const std::optional<std::wstring> chosen = Dialogs().saveFileName(app.window, L"", UiText(78), ExportFilter());
    if (!chosen) return;
    // "csv" is added only to a name without a dot; the target's extension then picks the JSON or
    // CSV writer.
    const fs::path target = WithDefaultExtension(*chosen, "csv");
    const ExportSnapshot snapshot = makeExportSnapshot(app.shown->result, app.viewState);
    std::string error;
    const bool ok = exportWantsJson(target) ? WriteJsonExport(target, snapshot, error)
                                            : WriteCsvExport(target, snapshot, error);
    if (ok)
        setStatus(app, FormatUiText(80, target.wstring()));
    else
        Dialogs().messageBox(app.window, wide(error), UiText(81), MB_OK | MB_ICONERROR);
}

void exportFileNames(App& app) {
    const std::optional<std::wstring> chosen =
        Dialogs().saveFileName(app.window, L"", kFileNameListDefault, FileNameListFilter());
    if (!chosen) return;
    // Written in the list's current row order.
    writeFileNameList(WithDefaultExtension(*chosen, "txt"), app.shown->result, app.viewState,
                      app.results->rows.files);
}

}  // namespace

HMENU BuildResultsContextMenu(const App& app) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    // The file actions need a shown result and at least one tick; the selection commands are
    // always enabled.
    const UINT acting = app.shown && anyTicked(app.viewState) ? MF_ENABLED : MF_GRAYED;
    auto add = [&](int id, int textId, UINT state) {
        AppendMenuW(menu, MF_STRING | state, static_cast<UINT_PTR>(id), UiText(textId));
    };
    add(kMenuSelectAll, 124, MF_ENABLED);
    add(kMenuSelectNone, 125, MF_ENABLED);
    add(kMenuInvert, 126, MF_ENABLED);
    add(kMenuSkipFirst, 127, MF_ENABLED);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kMenuRecycle, 128, acting);
    add(kMenuDelete, 129, acting);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kMenuRemoveFromList, 130, acting);
    add(kMenuOpenFolder, 131, acting);
    add(kMenuMove, 132, acting);
    add(kMenuRename, 133, acting);
    add(kMenuExportNames, 134, acting);
    return menu;
}

int ResultThumbnailSlot(const App& app, size_t file) {
    // Gives -1 when there is no view data or the index is past the slots.
    if (!app.results || file >= app.results->slots.size()) return kSlotNotRequested;
    return app.results->slots[file];
}

void SetUpResultsView(App& app) {
    ResultsViewData& d = data(app);
    HWND lv = list(app);
    if (lv) {
        ListView_SetExtendedListViewStyle(lv, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
        // With the callback mask the checkbox state comes from onGetDispInfo, so viewState holds
        // the ticks, not the list.
        ListView_SetCallbackMask(lv, LVIS_STATEIMAGEMASK);
        const std::optional<std::array<int, kResultColumnCount>> stored = LoadStoredColumnWidths();
        // Widths follow the list only when none are stored.
        d.fittedColumns = !stored;
        // Fitted widths follow with the first layout (FitResultColumns).
        const std::array<int, kResultColumnCount> widths = stored ? *stored : FittedResultColumnWidths(0, app.dpi);
        for (int col = 0; col < kResultColumnCount; ++col) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.cx = widths[static_cast<size_t>(col)];
            column.pszText = const_cast<wchar_t*>(UiText(kResultColumnHeaders[col]));
            column.iSubItem = col;
            ListView_InsertColumn(lv, col, &column);
        }
    }
    fillSortChoices(app);
    // A later call keeps the existing queue.
    if (!d.queue) {
        HWND window = app.window;
        d.queue = std::make_unique<ThumbnailQueue>(renderForList, [window](std::unique_ptr<ThumbnailRecord> t) {
            // Ownership passes to the window only when the post succeeds; otherwise the unique_ptr
            // frees the record and false is returned.
            if (!PostMessageW(window, kThumbnailReadyMessage, 0, reinterpret_cast<LPARAM>(t.get()))) return false;
            t.release();  // the window frees it
            return true;
        });
    }
}

void RelabelResultsView(App& app) {
    if (HWND lv = list(app)) {
        for (int col = 0; col < kResultColumnCount; ++col) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = const_cast<wchar_t*>(UiText(kResultColumnHeaders[col]));
            ListView_SetColumn(lv, col, &column);
        }
    }
    fillSortChoices(app);
    if (shown(app)) {
        const DisplayRows& rows = app.results->rows;
        setStatus(app, ResultsSummaryText(rows.groupCount, rows.files.size(), app.shown->algo));
    }
}

void ShowSearchResult(App& app, std::unique_ptr<SearchOutcome> outcome) {
    EnsureView(app, ViewId::Results);
    ResultsViewData& d = data(app);
    // A new generation before the swap lets accepts() turn away records meant for the old result.
    if (d.queue) d.queue->newGeneration();
    app.shown = std::move(outcome);
    const size_t n = app.shown->result.files.size();
    // A fresh view state for the new result's file count.
    app.viewState = ResultViewState(n);
    // Every file starts as not requested, matching the new image list, which holds only the
    // placeholder.
    d.slots.assign(n, kSlotNotRequested);
    createImageList(app);
    HWND lv = list(app);
    // An empty list forgets the old result's selection and scroll position at
    // once; deselecting row by row would notify for every row.
    ListView_SetItemCountEx(lv, 0, 0);
    rebuild(app);
    // Scrolls to the first row when there is one.
    if (!d.rows.files.empty()) ListView_EnsureVisible(lv, 0, FALSE);
    ShowView(app, ViewId::Results);
}

bool OnResultsCommand(App& app, int id, int notifyCode) {
    if (id == kResultsBackId) {
        ShowView(app, ViewId::Start);
        return true;
    }
    if (id == kSortComboId) {
        if (notifyCode == CBN_SELCHANGE) {
            const LRESULT sel = SendMessageW(GetDlgItem(app.window, kSortComboId), CB_GETCURSEL, 0, 0);
            // An out-of-range selection is ignored; a combo choice always sorts ascending.
            if (sel >= 0 && sel < kSortModeCount) applySort(app, {SortMode(sel), false});
        }
        return true;
    }
    const bool known = (id >= kAutoSelectId && id <= kExportButtonId) || (id >= kMenuSelectAll && id <= kMenuExportNames);
    if (!known) return false;
    // Known commands are consumed even when nothing is shown.
    if (!shown(app)) return true;
    ResultsViewData& d = *app.results;
    switch (id) {
        case kAutoSelectId:
            autoSelect(app.shown->result, app.viewState);
            InvalidateRect(list(app), nullptr, FALSE);
            setStatus(app, UiText(67));
            break;
        case kRecycleButtonId:
        case kMenuRecycle: runDestructive(app, Action::Recycle); break;
        case kMoveButtonId:
        case kMenuMove: runDestructive(app, Action::Move); break;
        case kDeleteButtonId:
        case kMenuDelete: runDestructive(app, Action::Delete); break;
        case kExportButtonId: exportResult(app); break;
        case kMenuSelectAll: selectAll(d.rows.files, app.viewState); break;
        case kMenuSelectNone: selectNone(d.rows.files, app.viewState); break;
        case kMenuInvert: invertSelection(d.rows.files, app.viewState); break;
        case kMenuSkipFirst: untickFirstInGroup(d.rows, app.viewState); break;
        case kMenuRemoveFromList: removeFromList(app); break;
        case kMenuOpenFolder: openFolder(app); break;
        case kMenuRename: renameFile(app); break;
        case kMenuExportNames: exportFileNames(app); break;
        default: break;
    }
    // The selection commands change ticks without rebuilding, so the list is repainted here.
    if (id >= kMenuSelectAll && id <= kMenuSkipFirst) InvalidateRect(list(app), nullptr, FALSE);
    return true;
}

bool OnResultsNotify(App& app, const NMHDR& header, LRESULT& result) {
    // The user dragging a column border (or double-clicking it) sets widths
    // of their own: from then on they are kept and stored.
    if (app.results && (header.code == HDN_ENDTRACKW || header.code == HDN_DIVIDERDBLCLICKW) && list(app) &&
        header.hwndFrom == ListView_GetHeader(list(app))) {
        app.results->fittedColumns = false;
        return false;
    }
    if (header.idFrom != static_cast<UINT_PTR>(kResultsListControlId) || !app.results) return false;
    // The cast is needed because LVN_GETDISPINFOW is answered by writing into the notification.
    NMHDR& h = const_cast<NMHDR&>(header);
    switch (header.code) {
        case LVN_GETDISPINFOW:
            if (app.shown) onGetDispInfo(app, reinterpret_cast<NMLVDISPINFOW&>(h));
            return true;
        case NM_CUSTOMDRAW:
            result = app.shown ? onCustomDraw(app, reinterpret_cast<NMLVCUSTOMDRAW&>(h)) : CDRF_DODEFAULT;
            return true;
        case NM_DBLCLK:
            if (app.shown) openFile(app, reinterpret_cast<NMITEMACTIVATE&>(h).iItem);
            return true;
        case NM_CLICK: {
            if (!app.shown) return true;
            const auto& click = reinterpret_cast<NMITEMACTIVATE&>(h);
            LVHITTESTINFO hit{};
            hit.pt = click.ptAction;
            // Only a click on the checkbox icon toggles; a click elsewhere just selects.
            if (ListView_SubItemHitTest(list(app), &hit) >= 0 && (hit.flags & LVHT_ONITEMSTATEICON))
                toggleRow(app, hit.iItem);
            return true;
        }
        case LVN_KEYDOWN:
            if (app.shown && reinterpret_cast<NMLVKEYDOWN&>(h).wVKey == VK_SPACE) toggleSelectedRows(app);
            return true;
        case NM_RCLICK:
            if (app.shown) showContextMenu(app);
            return true;
        case LVN_COLUMNCLICK: {
            if (!app.shown) return true;
            SortChoice choice = data(app).sort;
            // sortForHeaderClick updates the choice and says whether to sort; applySort runs only
            // then.
            if (sortForHeaderClick(reinterpret_cast<NMLISTVIEW&>(h).iSubItem, choice)) applySort(app, choice);
            return true;
        }
        default: return false;
    }
}

void OnThumbnailReady(App& app, LPARAM record) {
    // Ownership is taken first, so the record is freed on every early return.
    std::unique_ptr<ThumbnailRecord> t(reinterpret_cast<ThumbnailRecord*>(record));
    if (!t || !shown(app)) return;
    ResultsViewData& d = *app.results;
    // accepts() is given the current file count, so a record it refuses never reaches the slots.
    if (!d.queue || !d.queue->accepts(*t, app.shown->result.files.size())) return;
    // A failed render leaves the placeholder; the slot is then no longer -1, so the file is not
    // requested again.
    int slot = kPlaceholderImage;
    if (t->complete() && d.images) {
        if (HBITMAP bmp = thumbnailBitmap(*t)) {
            const int index = ImageList_Add(d.images, bmp, nullptr);
            DeleteObject(bmp);
            if (index >= 0) slot = index;
        }
    }
    d.slots[t->fileIndex] = slot;
    // Only visible rows repaint; a row off screen picks up its slot when next drawn.
    redrawVisibleRows(app);
}

void FitResultColumns(App& app) {
    HWND lv = list(app);
    // Does nothing once the user has set widths or widths were stored.
    if (!lv || !app.results || !app.results->fittedColumns) return;
    RECT client;
    GetClientRect(lv, &client);
    // Room for a vertical scroll bar is kept whether one shows or not, so
    // that rows arriving never add a horizontal one.
    int width = client.right;
    // When a scroll bar shows, the client width already excludes it; otherwise its width is taken
    // off here.
    if (!(GetWindowLongW(lv, GWL_STYLE) & WS_VSCROLL)) width -= GetSystemMetrics(SM_CXVSCROLL);
    const std::array<int, kResultColumnCount> widths = FittedResultColumnWidths(width, static_cast<int>(app.dpi));
    // Only changed widths are set, which avoids needless repaints on every layout.
    for (int col = 0; col < kResultColumnCount; ++col)
        if (ListView_GetColumnWidth(lv, col) != widths[static_cast<size_t>(col)])
            ListView_SetColumnWidth(lv, col, widths[static_cast<size_t>(col)]);
}

void SaveResultColumnWidths(App& app) {
    HWND lv = list(app);
    // Fitted widths are not stored, so a later start fits them again.
    if (!lv || !app.results || app.results->fittedColumns) return;
    std::array<int, kResultColumnCount> widths{};
    for (int col = 0; col < kResultColumnCount; ++col) widths[static_cast<size_t>(col)] = ListView_GetColumnWidth(lv, col);
    SaveColumnWidths(widths);
}

void StopThumbnailWorkers(App& app) {
    // Stops the thumbnail workers; does nothing when there is no view data or queue.
    if (app.results && app.results->queue) app.results->queue->stop();
}

}  // namespace imagotwin
