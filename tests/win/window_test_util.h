// What the window tests share: a message pump that runs until a condition
// holds, the texts a control shows, and dialogs that answer as scripted.
//
//   ASSERT_TRUE(PumpUntil(app.get(), [&] { return !app->run->running; }));
//   EXPECT_EQ(WindowText(button), L"Search");
//   EXPECT_EQ(ListCell(list, 0, 1), L"C:\\Pictures");
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace imagotwin {

// Dispatches messages (through the program's loop step when `app` is given)
// until `done` holds or the time is up.
inline bool PumpUntil(App* app, const std::function<bool()>& done, DWORD timeoutMs = 60000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            if (app) {
                DispatchLoopMessage(*app, msg);
            } else {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (done()) return true;
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

inline std::wstring WindowText(HWND w) {
    std::wstring text(GetWindowTextLengthW(w) + 1, L'\0');
    text.resize(GetWindowTextW(w, text.data(), static_cast<int>(text.size())));
    return text;
}

inline std::wstring ListCell(HWND list, int row, int column) {
    std::vector<wchar_t> buffer(4096);
    ListView_GetItemText(list, row, column, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// Message boxes are recorded and answered from `answers` in order (then IDYES
// for a yes/no question, IDOK for anything else); folder browsers return the
// queued `folders` (nothing, as when cancelled, once the queue is empty); the
// save dialog returns `saveAnswer` and records what it was started with.
class ScriptedDialogs final : public DialogHost {
public:
    struct Box {
        std::wstring text, caption;
        UINT type;
    };
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::deque<std::optional<std::wstring>> folders;
    std::vector<std::wstring> browseTitles;
    std::optional<std::wstring> saveAnswer;
    std::vector<std::wstring> saveDefaults, saveFilters;

    int messageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override {
        boxes.push_back({text, caption, type});
        if (answers.empty()) return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::wstring> browseFolder(HWND, const std::wstring& title) override {
        browseTitles.push_back(title);
        if (folders.empty()) return std::nullopt;
        std::optional<std::wstring> answer = folders.front();
        folders.pop_front();
        return answer;
    }
    std::optional<std::wstring> saveFileName(HWND, const std::wstring&, const std::wstring& defaultName,
                                             const std::wstring& filter) override {
        saveDefaults.push_back(defaultName);
        saveFilters.push_back(filter);
        return saveAnswer;
    }
};

}  // namespace imagotwin
