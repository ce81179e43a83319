// Folders dragged onto the window: OLE drag and drop on the window and every
// child, or the compatibility mode of WM_DROPFILES, and what a drop adds.
// The decisions without a window are in drop_rules.h.
//
//   SetUpDragDrop(app);                                   // WM_CREATE, after every control
//   case WM_DROPFILES: OnDropFiles(app, (HDROP)wParam);   // compatibility mode
//   TearDownDragDrop(app);                                // WM_DESTROY
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace imagotwin {

struct App;

struct DropState {
    IDropTarget* target = nullptr;   // the one drop target object, or none
    std::vector<HWND> registered;    // windows RegisterDragDrop accepted
    bool compatibility = false;      // WM_DROPFILES set up
    int modeMessageId = 0;           // 85 to 88
    HRESULT oleError = S_OK;         // for message 88
};

// At window creation, after every child exists: chooses the mode (elevation,
// app.forceLegacyDrop / forceOleDrop), registers, shows the mode message.
void SetUpDragDrop(App& app);
// At window destruction: revokes every registration, releases the target.
void TearDownDragDrop(App& app);
// WM_DROPFILES on the main window.
void OnDropFiles(App& app, HDROP drop);
// Adds dropped paths at a screen point: to the ignore list when dropped on
// it while the settings view is shown, else to the search folders.
void ProcessDroppedPaths(App& app, const std::vector<std::wstring>& paths, POINT screenPoint);

}  // namespace imagotwin
