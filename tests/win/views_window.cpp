/*
 * Sets up a process for a window test and drives the real main window as its controls would.
 * ScratchFolder points LOCALAPPDATA into its temporary folder while it lives. ViewsWindow selects
 * English, installs the scripted dialogs, writes Settings.ini, starts the program and drains the
 * queue, and its destructor undoes these steps in reverse. The helpers set a control's state, then
 * send the WM_COMMAND that control would have sent.
 */
#include "views_window.h"

#include <commctrl.h>

#include <filesystem>
#include <stdexcept>

#include "ui/main_window.h"
#include "ui/settings_win.h"

namespace imagotwin::test {

ScratchFolder::ScratchFolder() {
    const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (needed > 0) {
        std::wstring value(needed, L'\0');
        // The first call counted the terminator; the second returns the length without it, so the
        // resize drops the terminator.
        value.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), needed));
        savedLocalAppData_ = value;
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", (*this / L"LocalAppData").c_str());
}

ScratchFolder::~ScratchFolder() {
    // When no value was saved, the null pointer deletes the variable instead of leaving the
    // scratch path behind.
    SetEnvironmentVariableW(L"LOCALAPPDATA", savedLocalAppData_ ? savedLocalAppData_->c_str() : nullptr);
}

std::wstring ScratchFolder::makeFolder(const std::wstring& name) const {
    const std::wstring p = *this / name;
    std::filesystem::create_directories(p);
    return p;
}

std::wstring ScratchFolder::makeFile(const std::wstring& name) const {
    const std::wstring p = *this / name;
    testing::writeBytes(p, "x");
    return p;
}

ViewsWindow::ViewsWindow(const AppSettings& settings, const std::vector<std::wstring>& args)
    : savedLanguage_(currentUiLanguage()) {
    setCurrentUiLanguage(kEnglish);
    SetDialogHostForTest(&dialogs);
    std::error_code ec;
    // The error code makes a missing file harmless.
    std::filesystem::remove(SettingsFilePath(), ec);
    SaveSettings(SettingsFilePath(), settings, nullptr);
    if (!StartProgram(app, GetModuleHandleW(nullptr), args, SW_SHOWNORMAL))
        throw std::runtime_error("StartProgram failed");
    pump();
}

ViewsWindow::~ViewsWindow() {
    if (app.window) DestroyWindow(app.window);
    // Lets the window's destruction messages run before EndProgram.
    pump();
    EndProgram(app);
    SetDialogHostForTest(nullptr);
    setCurrentUiLanguage(savedLanguage_);
}

void ViewsWindow::command(int id, int notifyCode) {
    SendMessageW(app.window, WM_COMMAND, MAKEWPARAM(id, notifyCode), reinterpret_cast<LPARAM>(control(id)));
}

void ViewsWindow::choose(int id, int index) {
    SendMessageW(control(id), CB_SETCURSEL, index, 0);
    command(id, CBN_SELCHANGE);
}

void ViewsWindow::click(int id) {
    const bool on = SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // BM_SETCHECK alone sends no notification, hence the explicit BN_CLICKED.
    SendMessageW(control(id), BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
    command(id, BN_CLICKED);
}

std::wstring ViewsWindow::text(int id) const {
    std::wstring s(static_cast<size_t>(GetWindowTextLengthW(control(id))) + 1, L'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(control(id), s.data(), static_cast<int>(s.size()))));
    return s;
}

void ViewsWindow::pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit posted while closing is discarded so the pump keeps draining.
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace imagotwin::test
