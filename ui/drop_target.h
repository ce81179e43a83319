// Folders dragged onto the window: OLE drag and drop on the window and every
// child, or the compatibility mode of WM_DROPFILES, and what a drop adds.
// The decisions without a window are in drop_rules.h.
//
//   SetUpDragDrop(app);                                   // WM_CREATE, after the start view's controls
//   SetUpDragDropForView(app, ViewId::Settings);          // a view made later
//   case WM_DROPFILES: OnDropFiles(app, (HDROP)wParam);   // compatibility mode
//   TearDownDragDrop(app);                                // WM_DESTROY
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "ui/view_table.h"

namespace imagotwin {

struct App;

struct DropState {
    IDropTarget* target = nullptr;   // the one drop target object, or none
    std::vector<HWND> registered;    // windows RegisterDragDrop accepted
    bool compatibility = false;      // WM_DROPFILES set up
    int modeMessageId = 0;           // 85 to 88
    HRESULT oleError = S_OK;         // for message 88
};

// At window creation, after the first view's controls exist: chooses the
// mode (elevation, app.forceLegacyDrop / forceOleDrop), registers the window
// and every child, shows the mode message.
void SetUpDragDrop(App& app);
// The same registration (or compatibility set-up) for the controls of a view
// made after SetUpDragDrop, so that drops reach every child whenever it was
// made.
void SetUpDragDropForView(App& app, ViewId view);
// At window destruction: revokes every registration, releases the target.
void TearDownDragDrop(App& app);
// WM_DROPFILES on the main window.
void OnDropFiles(App& app, HDROP drop);
// Adds dropped paths at a screen point: to the ignore list when dropped on
// it while the settings view is shown, else to the search folders.
void ProcessDroppedPaths(App& app, const std::vector<std::wstring>& paths, POINT screenPoint);

}  // namespace imagotwin
