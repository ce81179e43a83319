// The real main window, started as wWinMain starts it, for the tests of the
// settings and information views, the theme and drag and drop: helpers that
// act as a user would (clicks, choices, check boxes) and a dialog host that
// answers message boxes and folder browsers from the test.
//
//   ScratchFolder scratch;                 // also the feature cache's folder
//   ViewsWindow w(settings);               // Settings.ini holds `settings`
//   w.command(112);                        // the start view's "Settings" link
//   w.click(324);                          // "Also detect mirrored images"
//   w.command(300);                        // "Back"
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "ui/app.h"
#include "ui/dialogs.h"
#include "win/window_test_util.h"

namespace imagotwin::test {

// A fresh folder for one test; LOCALAPPDATA points into it while it lives,
// so the feature cache file is the test's own.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::wstring path() const { return temp_.path().wstring(); }
    std::wstring operator/(const std::wstring& name) const { return (temp_ / name).wstring(); }
    std::wstring makeFolder(const std::wstring& name) const;
    std::wstring makeFile(const std::wstring& name) const;
    std::wstring cacheFile() const { return *this / L"LocalAppData\\Duplora\\features.cache"; }

private:
    testing::TempFolder temp_;
    std::optional<std::wstring> savedLocalAppData_;
};

class ViewsWindow {
public:
    // Settings.ini (beside the test program) holds `settings`; `args` is the
    // command line. The window is shown in the start view, language English.
    explicit ViewsWindow(const AppSettings& settings = {}, const std::vector<std::wstring>& args = {});
    ~ViewsWindow();
    ViewsWindow(const ViewsWindow&) = delete;
    ViewsWindow& operator=(const ViewsWindow&) = delete;

    HWND control(int id) const { return GetDlgItem(app.window, id); }
    // WM_COMMAND as the control sends it (BN_CLICKED and STN_CLICKED are 0).
    void command(int id, int notifyCode = 0);
    // Selects an entry of a drop-down list and sends CBN_SELCHANGE.
    void choose(int id, int index);
    // Clicks a check box: toggles it and sends BN_CLICKED.
    void click(int id);
    std::wstring text(int id) const;
    static void pump();

private:
    std::unique_ptr<App> app_ = std::make_unique<App>();
    int savedLanguage_;

public:
    App& app = *app_;
    ScriptedDialogs dialogs;
};

}  // namespace imagotwin::test
