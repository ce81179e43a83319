// Message boxes and the shell's folder and file dialogs, behind one seam so
// that tests driving the real window can answer them.
//
//   if (Dialogs().messageBox(hwnd, UiText(54), UiText(0), MB_ICONINFORMATION) == IDOK) ...
//   if (auto folder = Dialogs().browseFolder(hwnd, UiText(89))) AddSearchFolder(app, *folder);
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace imagotwin {

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // MessageBoxW: returns the button pressed (IDOK, IDYES, ...).
    virtual int messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // The folder browser; nothing when cancelled.
    virtual std::optional<std::wstring> browseFolder(HWND owner, const std::wstring& title) = 0;
    // The save dialog, starting at `defaultName`; `filter` is a double-zero
    // terminated filter list as GetSaveFileNameW takes it. Nothing when cancelled.
    virtual std::optional<std::wstring> saveFileName(HWND owner, const std::wstring& title,
                                                     const std::wstring& defaultName,
                                                     const std::wstring& filter) = 0;
};

// The real dialogs, unless a test has installed others.
DialogHost& Dialogs();
// nullptr restores the real dialogs.
void SetDialogHostForTest(DialogHost* host);

}  // namespace imagotwin
