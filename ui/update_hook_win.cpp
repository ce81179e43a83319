#include "ui/update_hook.h"

namespace imagotwin {

// The update run is not part of this build yet: both checks do nothing.
void StartupUpdateCheck(HWND, const AppSettings&) {}
void CheckForUpdatesNow(HWND, const AppSettings&) {}

}  // namespace imagotwin
