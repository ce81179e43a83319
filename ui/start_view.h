// The start view (view 0): the folder list, the search options, the Search
// button, the status line and progress, and the search run behind them.
//
//   SetUpStartView(app);                 // WM_CREATE, after the start view's controls
//   FillStartView(app);                  // model -> radios, check box, slider
//   OnStartCommand(app, 113, BN_CLICKED) // Search, or Cancel while one runs
//   OnSearchDone(app, lParam);           // kSearchDoneMessage from the search thread
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/start_view_ids.h"

namespace imagotwin {

struct App;

// List 103 (full-row selection, double buffering, label tips, the two
// columns); the trackbar's range, ticks and page size.
void SetUpStartView(App& app);
// The ignore list 312 of the settings view, set up like list 103.
void SetUpIgnoreList(App& app);
// The shell's small-icon list for the folder lists' rows. Loading it costs
// more than the whole first paint, so the window attaches it once it has
// painted; until then rows show no icon in the icon's place.
void AttachFolderIcons(App& app);
// The folder lists' column headers (strings 39 and 40) and the Search button's
// text for the running state, in the current language.
void RelabelStartView(App& app);
// The model's exact/similar choice, subfolder tick and threshold into the view.
void FillStartView(App& app);
// The view's exact/similar choice, subfolder tick and slider into the model.
void CopyStartView(App& app);
// The progress bar is shown only while a search runs in view 0; the Search
// button reads "Cancel" while one runs.
void ApplyRunningState(App& app);
// The folder lists' last column fills the list's width (after a layout).
void FitFolderListColumns(App& app);

// Commands 102, 104, 106, 107, 112 and 113; true when handled.
bool OnStartCommand(App& app, int id, int notifyCode);
// Notifications of list 103 (Delete key, double-click, placeholder text).
bool OnStartNotify(App& app, const NMHDR& header, LRESULT& result);
// WM_HSCROLL from the trackbar: label 110 follows the slider.
bool OnStartScroll(App& app, HWND control);

// Timer 1 while a search runs: the translated phase and the progress bar.
void OnSearchTimer(App& app);
// kSearchDoneMessage: takes ownership of the SearchOutcome in lParam.
void OnSearchDone(App& app, LPARAM outcome);

// A row of a folder list opens in the shell (double-click).
void OpenFolderRow(HWND list, int row);
// The grey text "Drag and drop folders here ..." of an empty folder list.
LRESULT FolderListCustomDraw(App& app, const NMLVCUSTOMDRAW& draw);

}  // namespace imagotwin
