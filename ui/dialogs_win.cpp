/*
 * Implements the dialog seam with the real Windows dialogs and lets tests swap in their own. The
 * header's calls reach the Win32 message box, the shell folder browser and the common save dialog
 * through an unnamed-namespace implementation. `Dialogs()` returns a test host once
 * `SetDialogHostForTest` has installed one, and the system implementation otherwise.
 */
#include "ui/dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

namespace imagotwin {
namespace {

class SystemDialogs final : public DialogHost {
public:
    int messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    }

    // Only file-system folders can be chosen, in the resizable new-style browser; the returned
    // item list is freed before the path is checked.
    std::optional<std::wstring> browseFolder(HWND owner, const std::wstring& title) override {
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        info.lpszTitle = title.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
        if (!pidl) return std::nullopt;
        // Long paths: ask for the size the shell needs rather than MAX_PATH.
        std::vector<wchar_t> buffer(32768);
        const bool ok = SHGetPathFromIDListEx(pidl, buffer.data(), static_cast<DWORD>(buffer.size()), GPFIDL_DEFAULT);
        CoTaskMemFree(pidl);
        // A chosen item without a file-system path, or an empty path, counts as cancelled.
        if (!ok || buffer[0] == 0) return std::nullopt;
        return std::wstring(buffer.data());
    }

    std::optional<std::wstring> saveFileName(HWND owner, const std::wstring& title, const std::wstring& defaultName,
                                             const std::wstring& filter) override {
        // Zero-filled so the default name is terminated; the copy keeps at least the last unit
        // free, so a name of 32768 units or more is cut to 32767.
        std::vector<wchar_t> buffer(32768, 0);
        defaultName.copy(buffer.data(), std::min(defaultName.size(), buffer.size() - 1));
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        // An empty filter or title is passed as null, so the dialog uses its own defaults.
        ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
        // The user confirms replacing an existing file, the folder must exist, and the process's
        // current directory is left as it was.
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (!GetSaveFileNameW(&ofn)) return std::nullopt;
        return std::wstring(buffer.data());
    }
};

SystemDialogs g_system;
// Set only through SetDialogHostForTest; the caller keeps ownership and must clear it before the
// host goes away.
DialogHost* g_override = nullptr;

}  // namespace

DialogHost& Dialogs() { return g_override ? *g_override : g_system; }
void SetDialogHostForTest(DialogHost* host) { g_override = host; }

}  // namespace imagotwin
