// The program's one top-level window: start-up in its fixed order, the
// window procedure that routes messages to the views and features, and the
// orderly end. wWinMain and the tests that drive the real window both start
// the program through StartProgram.
//
//   App app;
//   if (!StartProgram(app, instance, CommandLineArguments(), SW_SHOWDEFAULT)) return 1;
//   StartupUpdateCheck(app.window, app.settings);
//   int code = RunMessageLoop(app);
//   EndProgram(app);
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace imagotwin {

struct App;

inline constexpr wchar_t kMainWindowClass[] = L"ImagotwinWnd";
inline constexpr int kAppIconId = 2000;
inline constexpr int kLogoResourceId = 2001;

// The command line without the program name (CommandLineToArgvW).
std::vector<std::wstring> CommandLineArguments();

// What the command line asks for: "--legacy-drop" and "--ole-drop" (any
// case) and the folders to add, in order.
struct CommandLineChoice {
    bool legacyDrop = false;
    bool oleDrop = false;
    std::vector<std::wstring> folders;
};
CommandLineChoice ParseCommandLine(const std::vector<std::wstring>& args);

// Program start up to the shown window: OLE, the settings file's location,
// GDI+, common controls, fonts, language, settings, window class, command
// line, window rectangle, the window with the start view's controls, the
// saved and command-line folders, show. The other views are made when first
// shown (the logo with the information view); the window's icons and the
// folder lists' shell icons follow right after the first paint. False when
// the window could not be made.
bool StartProgram(App& app, HINSTANCE instance, const std::vector<std::wstring>& args, int show);

// The message loop, every message first through IsDialogMessageW for keyboard
// navigation (Tab, arrow keys between radio buttons). Returns the quit
// message's code.
int RunMessageLoop(App& app);
// One message as the loop handles it; for tests that pump messages themselves.
void DispatchLoopMessage(App& app, MSG& msg);

// After the loop (or a failed start): fonts and logo freed, GDI+ and OLE shut down.
void EndProgram(App& app);

// Start-up timing for the start-up benchmark: StartProgram and window
// creation call the hook with the name of each step as it ends. The program
// sets none, which costs one test of a null pointer per step.
using StartupStepHook = void (*)(const char* step);
void SetStartupStepHook(StartupStepHook hook);

}  // namespace imagotwin
