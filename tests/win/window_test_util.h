// What the window tests share: a message pump that runs until a condition
// holds, and the texts a control shows.
//
//   ASSERT_TRUE(PumpUntil(app.get(), [&] { return !app->run->running; }));
//   EXPECT_EQ(WindowText(button), L"Search");
//   EXPECT_EQ(ListCell(list, 0, 1), L"C:\\Pictures");
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/app.h"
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

}  // namespace imagotwin
