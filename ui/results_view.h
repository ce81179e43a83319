// The results view (view 1): the list of every group with thumbnails, the
// sort choice, the selection commands, the file actions and the export, and
// the summary line. The main window calls these hooks:
//
//   SetUpResultsView(app);                        // when the view's controls are made
//   ShowSearchResult(app, std::move(outcome));    // a finished search with groups
//   OnResultsNotify(app, *nmhdr, result);         // WM_NOTIFY from list 203
//   OnThumbnailReady(app, lParam);                // kThumbnailReadyMessage
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "engine/search_types.h"

namespace imagotwin {

struct App;

// When the view's controls are made: list columns and widths (the stored
// ones, or fitted to the list), the sort choices, the thumbnail queue.
void SetUpResultsView(App& app);
// After a language change: column headers, sort choices, the summary line.
void RelabelResultsView(App& app);
// A finished search with groups becomes the shown result; shows view 1.
void ShowSearchResult(App& app, std::unique_ptr<SearchOutcome> outcome);
// Commands 200 to 209 and 600 to 610; true when handled.
bool OnResultsCommand(App& app, int id, int notifyCode);
// Notifications of list 203 and its header; true when handled.
bool OnResultsNotify(App& app, const NMHDR& header, LRESULT& result);
// The thumbnail-ready message; takes ownership of the record in lParam.
void OnThumbnailReady(App& app, LPARAM record);
// After a layout: while the user has set no column width (none stored, none
// dragged), name and path share the list's width (FittedResultColumnWidths).
void FitResultColumns(App& app);
// WM_CLOSE: the list's column widths into Settings.ini, when the list exists
// and the widths are the user's.
void SaveResultColumnWidths(App& app);
// WM_DESTROY: stops the thumbnail workers' queue.
void StopThumbnailWorkers(App& app);

// The list's context menu (600 to 610); the file actions are greyed while no
// file record is ticked. The caller destroys it.
HMENU BuildResultsContextMenu(const App& app);

// A file's thumbnail slot: -1 not requested, -2 requested, else its index in
// the list's image list (0 is the grey placeholder). For tests and diagnostics.
int ResultThumbnailSlot(const App& app, size_t file);

}  // namespace imagotwin
