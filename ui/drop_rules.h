// The decisions of drag and drop that need no window: which mechanism to use,
// which status message reports it, which list a drop goes to and what the
// status line says afterwards. drop_target.h does the Windows side.
//
//   DropModeChoice mode = ChooseDropMode(elevated, forceOle, forceLegacy);
//   if (mode.ole && registrationOfMainWindowFailed) mode = OleFallback();
//   DropTargetList list = ChooseDropList(settingsShown, pointOnIgnoreList);
//   SetStatusText(app, DropResultText(list, added));
#pragma once

#include <cstddef>

#include "ui/ui_text.h"

namespace imagotwin {

struct DropModeChoice {
    bool ole = false;            // register OLE drop targets
    bool compatibility = false;  // WM_DROPFILES set-up
    int messageId = 0;           // 85 to 88
};

// OLE mode when "--ole-drop" was given, or when the process is not elevated
// and "--legacy-drop" was not given (message 85); otherwise compatibility mode,
// message 87 when elevated, else 86.
DropModeChoice ChooseDropMode(bool elevated, bool forceOle, bool forceLegacy);

// OLE mode whose registration on the main window failed: compatibility mode
// as well, reported with message 88 and the OLE error.
DropModeChoice OleFallback();

// The drop-mode message in the current language: 88 formatted with the OLE
// error code, the other ids as they are.
UiString DropModeText(int messageId, long oleError);

enum class DropTargetList { SearchFolders, IgnoreList };

// The ignore list exactly when the settings view is shown and the point lies
// on list 312 or one of its children.
DropTargetList ChooseDropList(bool settingsViewShown, bool pointOnIgnoreList);

// The status line after a drop: 83 or 82 with the number of folders added, 84
// when none was.
UiString DropResultText(DropTargetList list, size_t added);

}  // namespace imagotwin
