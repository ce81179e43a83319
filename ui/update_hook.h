// The window's two entry points into the updater.
#pragma once

#include <windows.h>

#include "ui/settings.h"

namespace imagotwin {

// At start-up after the first show and after the settings view's "Back": the
// silent update check on a detached thread when settings.updateMode is 1 or
// 2, at most once per program run.
void StartupUpdateCheck(HWND mainWindow, const AppSettings& settings);

// Command 502 "Check for updates now": an interactive check on a detached thread.
void CheckForUpdatesNow(HWND mainWindow, const AppSettings& settings);

}  // namespace imagotwin
