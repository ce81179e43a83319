// imagotwin.exe: the desktop program's entry point.
#include <windows.h>

#include "ui/app.h"
#include "ui/main_window.h"
#include "ui/update_hook.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    using namespace imagotwin;
    App app;
    // A failed start still runs EndProgram, which undoes whatever StartProgram had set up before
    // it failed.
    if (!StartProgram(app, instance, CommandLineArguments(), show)) {
        EndProgram(app);
        return 1;
    }
    StartupUpdateCheck(app.window, app.settings);
    const int code = RunMessageLoop(app);
    EndProgram(app);
    return code;
}
