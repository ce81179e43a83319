// Drives a running imagotwin.exe from outside, as a user would, for
// scripts/screenshots. Each call does one thing and exits 0 on success:
//
//   window_driver settings INI THEME LANGUAGE FOLDER   a Settings.ini searching FOLDER with subfolders
//   window_driver wait-window SECONDS                  until the main window shows
//   window_driver command ID                           a click on control ID
//   window_driver wait-visible ID SECONDS              until control ID shows
//   window_driver wait-hidden ID SECONDS               until control ID is hidden
//   window_driver close SECONDS                        WM_CLOSE, until the window is gone
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>

#include "ui/main_window.h"
#include "ui/settings_win.h"

namespace {

using namespace imagotwin;

HWND mainWindow() { return FindWindowW(kMainWindowClass, nullptr); }

bool waitFor(const std::function<bool()>& done, int seconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(50);
    }
    return true;
}

bool controlVisible(int id) {
    HWND w = mainWindow();
    HWND c = w ? GetDlgItem(w, id) : nullptr;
    return c && IsWindowVisible(c);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    const auto number = [&](int i) { return argc > i ? _wtoi(argv[i]) : 0; };
    if (verb == L"settings" && argc == 6) {
        AppSettings settings;
        settings.theme = number(3);
        settings.folders = {argv[5]};
        settings.recursive = true;
        setCurrentUiLanguage(number(4));  // SaveSettings writes the current language
        SaveSettings(std::wstring(argv[2]), settings, nullptr);
        return 0;
    }
    if (verb == L"wait-window")
        return waitFor([] { return mainWindow() && IsWindowVisible(mainWindow()); }, number(2)) ? 0 : 1;
    if (verb == L"command") {
        HWND w = mainWindow();
        if (!w) return 1;
        const int id = number(2);
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
        return 0;
    }
    if (verb == L"wait-visible") return waitFor([&] { return controlVisible(number(2)); }, number(3)) ? 0 : 1;
    if (verb == L"wait-hidden") return waitFor([&] { return !controlVisible(number(2)); }, number(3)) ? 0 : 1;
    if (verb == L"close") {
        if (HWND w = mainWindow()) PostMessageW(w, WM_CLOSE, 0, 0);
        return waitFor([] { return mainWindow() == nullptr; }, number(2)) ? 0 : 1;
    }
    std::fwprintf(stderr, L"usage: see window_driver_win.cpp\n");
    return 2;
}
