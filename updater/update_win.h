// The update run on Windows: WinHTTP, CNG and the shell behind the run's
// seams, and the detached thread a run executes on.
//
//   startUpdateRun(/*silent=*/false, u"imagotwin.example", prompts);  // returns at once
//
// The window supplies the message boxes (it owns the string tables); the run
// shows them from its own thread, owned by the main window.
#pragma once

#include <memory>
#include <string>

#include "updater/update_io.h"
#include "updater/update_run.h"

namespace imagotwin {

// WinHTTP: user agent "Duplora-Updater/1.0", TLS 1.2 and 1.3, 10 s
// timeouts, HTTPS only, status 200 only.
std::unique_ptr<UpdateTransport> winHttpTransport();

// The running program: its file and version resource, %TEMP%, cmd.exe,
// CreateProcessW, ExitProcess.
std::unique_ptr<UpdateSystem> windowsUpdateSystem();

// One run with the Windows seams on the calling thread.
UpdateOutcome runUpdateHere(bool silent, const std::u16string& host, UpdatePrompts& prompts);

// The same on a detached thread; the process's gate admits one run at a time.
void startUpdateRun(bool silent, std::u16string host, std::shared_ptr<UpdatePrompts> prompts);

}  // namespace imagotwin
