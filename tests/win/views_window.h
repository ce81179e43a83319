// A window for the settings view, information view, theme and drag-and-drop
// tests: a top-level window with the controls of the settings and
// information views (and the start view's folder list 103) created from the
// view tables, an App around it, and a dialog host that answers message
// boxes and folder browsers from the test.
//
//   ViewsWindow w(iniPath);                  // shown, laid out at 96 DPI
//   w.app.settings.thumbW = 120;
//   FillSettingsView(w.app);
//   w.command(300);                          // as a click on "Back"
#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/dialogs.h"

namespace imagotwin::test {

// Answers the dialogs of one test: message boxes are recorded, folder
// browsers return the queued answers (nothing when the queue is empty).
class ScriptedDialogs final : public DialogHost {
public:
    struct Box {
        std::wstring text, caption;
        UINT type;
    };
    std::vector<Box> boxes;
    std::deque<std::wstring> folders;

    int messageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override;
    std::optional<std::wstring> browseFolder(HWND, const std::wstring& title) override;
    std::optional<std::wstring> saveFileName(HWND, const std::wstring&, const std::wstring&,
                                             const std::wstring&) override {
        return std::nullopt;
    }
    std::vector<std::wstring> browseTitles;
};

class ViewsWindow {
public:
    // The settings are saved to `iniPath` by SaveAppSettings.
    explicit ViewsWindow(std::wstring iniPath, UINT dpi = 96);
    ~ViewsWindow();
    ViewsWindow(const ViewsWindow&) = delete;
    ViewsWindow& operator=(const ViewsWindow&) = delete;

    HWND control(int id) const { return GetDlgItem(app.window, id); }
    // WM_COMMAND as the control sends it (BN_CLICKED / STN_CLICKED by default).
    void command(int id, int notifyCode = 0);
    // Selects an entry of a drop-down list and sends CBN_SELCHANGE.
    void choose(int id, int index);
    // Clicks a check box: toggles it and sends BN_CLICKED.
    void click(int id);
    std::wstring text(int id) const;
    // Every pending message of this thread.
    static void pump();

    App app;
    ScriptedDialogs dialogs;
    std::wstring iniPath;
    std::wstring status;  // the start view's status line
};

// A fresh folder under %TEMP% for one test, removed with everything in it.
// LOCALAPPDATA points into it, so the feature cache file is the test's own.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
    std::wstring makeFolder(const std::wstring& name) const;
    std::wstring makeFile(const std::wstring& name) const;

private:
    std::wstring path_;
    std::wstring savedLocalAppData_;
};

// The last window created, for the seam functions of app.h.
ViewsWindow* CurrentViewsWindow();

}  // namespace imagotwin::test
