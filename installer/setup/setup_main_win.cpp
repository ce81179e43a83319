// Setup.exe: installs Imagotwin from the folder it was started in (the
// installer stub's work folder). With /si it installs without a window;
// otherwise a small window asks for the folder and the shortcuts. The options
// are those of the stub's help text; /deltempFolder removes the stub's work
// folder once this program has ended.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>

#include "common/utf.h"
#include "installer/setup/setup_install_win.h"
#include "installer/setup/setup_options.h"
#include "installer/setup/setup_win.h"
#include "ui/language.h"
#include "ui/ui_text.h"

namespace {

using namespace imagotwin;
using namespace imagotwin::setup;

// Child control identifiers, passed as each child's HMENU and read back from LOWORD(wParam) in
// WM_COMMAND. They start at 100, so none of them equals IDCANCEL (2), which windowProc handles as
// its own case.
enum ControlId : int {
    kFolderLabel = 100,
    kFolderEdit,
    kBrowse,
    kStartMenu,
    kDesktop,
    kAllUsers,
    kCheckUpdates,
    kLaunch,
    kInstall,
    kCancel,
};

// State of one setup run, owned by wWinMain and reached from windowProc through GWLP_USERDATA.
// exitCode starts as kCancelled, so closing the window or pressing Cancel before an install makes
// runWindow return 1.
struct WindowState {
    InstallChoice choice;
    std::wstring payload;
    std::wstring version;
    int language = kEnglish;
    int exitCode = kCancelled;
    HFONT font = nullptr;
};

// A text of the string tables in the chosen language.
std::wstring tableText(int language, int id) { return UiTextIn(language, id); }

void setChecked(HWND dialog, int id, bool on) {
    SendDlgItemMessageW(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
bool isChecked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Positions are in 96-dpi units and are scaled by px. At 144 dpi, for example, the 420-wide rows
// become MulDiv(420, 144, 96) = 630 pixels.
void createControls(HWND hwnd, WindowState& s) {
    HDC dc = GetDC(hwnd);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(hwnd, dc);
    auto px = [dpi](int v) { return MulDiv(v, dpi, 96); };
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // Children created by CreateWindowExW start with the system font, so each one is given this
    // message font below. s.font keeps ownership, and WM_DESTROY deletes it.
    s.font = CreateFontIndirectW(&metrics.lfMessageFont);

    struct Control {
        int id;
        const wchar_t* cls;
        DWORD style;
        std::wstring text;
        int x, y, w, h;
    };
    const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
    const Control controls[] = {
        {kFolderLabel, L"STATIC", 0, tableText(s.language, 39) + L":", 16, 16, 420, 20},
        {kFolderEdit, L"EDIT", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, s.choice.folder, 16, 38, 376, 24},
        {kBrowse, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, L"\u2026", 398, 37, 38, 26},
        {kStartMenu, L"BUTTON", check, L"Start menu shortcut", 16, 76, 420, 22},
        {kDesktop, L"BUTTON", check, L"Desktop shortcut", 16, 100, 420, 22},
        {kAllUsers, L"BUTTON", check, L"Shortcuts for all users", 16, 124, 420, 22},
        {kCheckUpdates, L"BUTTON", check, tableText(s.language, 122), 16, 148, 420, 22},
        {kLaunch, L"BUTTON", check, L"Start " + tableText(s.language, 0) + L" afterwards", 16, 172, 420, 22},
        {kInstall, L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, L"Install", 236, 212, 96, 28},
        {kCancel, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, tableText(s.language, 38), 340, 212, 96, 28},
    };
    for (const Control& c : controls) {
        HWND h = CreateWindowExW(0, c.cls, c.text.c_str(), WS_CHILD | WS_VISIBLE | c.style, px(c.x), px(c.y),
                                 px(c.w), px(c.h), hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                 nullptr, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), TRUE);
    }
    // The check boxes start from the choice as wWinMain left it. That is the command-line options,
    // with Start menu and launch turned on when none was given.
    setChecked(hwnd, kStartMenu, s.choice.startMenu);
    setChecked(hwnd, kDesktop, s.choice.desktop);
    setChecked(hwnd, kAllUsers, s.choice.allUsers);
    setChecked(hwnd, kCheckUpdates, s.choice.checkUpdates);
    setChecked(hwnd, kLaunch, s.choice.launch);
}

// A cancelled dialog returns no PIDL and leaves the edit unchanged. BIF_NEWDIALOGSTYLE needs COM
// on this thread, which wWinMain initializes before the window exists.
void browseForFolder(HWND hwnd) {
    BROWSEINFOW bi{};
    bi.hwndOwner = hwnd;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    if (!pidl) return;
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(pidl, path)) {
        // A chosen parent gets the program's own folder inside it.
        std::wstring folder = wide(normalizeFolder(u16(path)));
        // Choosing C:\Apps gives C:\Apps\Imagotwin. When the normalized path already ends in a
        // backslash, as a drive root may, no second one is added.
        folder += (folder.back() == L'\\' ? L"" : L"\\") + std::wstring(L"Imagotwin");
        SetDlgItemTextW(hwnd, kFolderEdit, folder.c_str());
    }
    CoTaskMemFree(pidl);
}

// Reads the edit and the boxes into a copy of s.choice, so restorePoint and language still come
// from the command line. The install then runs synchronously on the window's thread, under the
// wait cursor.
void install(HWND hwnd, WindowState& s) {
    // 32768 characters leaves room for the longest extended-length path; GetDlgItemTextW cuts off
    // longer text.
    wchar_t buf[32768] = {};
    GetDlgItemTextW(hwnd, kFolderEdit, buf, 32768);
    InstallChoice c = s.choice;
    c.folder = buf;
    c.startMenu = isChecked(hwnd, kStartMenu);
    c.desktop = isChecked(hwnd, kDesktop);
    c.allUsers = isChecked(hwnd, kAllUsers);
    c.checkUpdates = isChecked(hwnd, kCheckUpdates);
    c.launch = isChecked(hwnd, kLaunch);
    const std::wstring title = tableText(s.language, 0);
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const InstallResult r = installImagotwin(s.payload, c);
    SetCursor(old);
    if (r.exitCode != kInstalled) {
        // A refused folder changed nothing: the user may pick another.
        MessageBoxW(hwnd, r.message.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
        // A refused install returns with the window still open. For any other failure, s.exitCode
        // (3) is stored before DestroyWindow: WM_DESTROY ends the message loop, and runWindow then
        // returns s.exitCode.
        if (r.exitCode == kRefused) return;
        s.exitCode = r.exitCode;
        DestroyWindow(hwnd);
        return;
    }
    // Gives, for example, title, version and folder in one sentence. A warning in r.message
    // follows after a blank line and switches the icon to a warning.
    const std::wstring done = title + L" " + s.version + L" has been installed in \"" +
                              wide(normalizeFolder(u16(c.folder))) + L"\"." +
                              (r.message.empty() ? L"" : L"\n\n" + r.message);
    MessageBoxW(hwnd, done.c_str(), title.c_str(), (r.message.empty() ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_OK);
    s.exitCode = kInstalled;
    DestroyWindow(hwnd);
}

// s stays null until WM_CREATE stores it, so messages that arrive earlier fall through to
// DefWindowProcW without touching the state.
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CREATE: {
        s = static_cast<WindowState*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        createControls(hwnd, *s);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kBrowse: browseForFolder(hwnd); return 0;
        case kInstall: install(hwnd, *s); return 0;
        // IDCANCEL comes from the Escape key, which IsDialogMessageW turns into a command for the
        // window.
        case IDCANCEL:
        case kCancel: DestroyWindow(hwnd); return 0;
        }
        break;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (s && s->font) DeleteObject(s->font);
        // Posting the quit message ends the GetMessageW loop in runWindow.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int runWindow(HINSTANCE instance, WindowState& s) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"ImagotwinSetup";
    RegisterClassExW(&wc);

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The client area is 452 x 256 at 96 dpi, or 565 x 320 at 120 dpi. AdjustWindowRectEx enlarges
    // the rectangle to the outer size, including caption and borders, before the window is centred
    // on the primary screen.
    RECT r{0, 0, MulDiv(452, dpi, 96), MulDiv(256, dpi, 96)};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRectEx(&r, style, FALSE, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const std::wstring title = tableText(s.language, 0) + L" " + s.version + L" Setup";
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, title.c_str(), style,
                                (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                                w, h, nullptr, nullptr, instance, &s);
    // Without a window nothing was installed, so the run reports cancelled.
    if (!hwnd) return kCancelled;
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(GetDlgItem(hwnd, kInstall));
    MSG msg;
    // GetMessageW returns -1 on error, so testing for > 0 ends the loop on an error as well as on
    // WM_QUIT.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // IsDialogMessageW gives the plain window dialog keys: Tab moves between WS_TABSTOP
        // controls, Enter presses the default Install button, and Escape sends IDCANCEL.
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return s.exitCode;
}

// A silent run has no window to show a refusal in; the text goes to standard
// error for the script or console that started it, and the exit code says it.
void reportSilently(const std::wstring& message) {
    // A success without a warning has an empty message and writes nothing.
    if (message.empty()) return;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE) return;
    const std::wstring line = message + L"\r\n";
    // Standard error receives UTF-8 bytes, with any lone surrogate replaced, rather than UTF-16.
    const std::string bytes = wideToUtf8(line, LoneSurrogates::Replace);
    DWORD put = 0;
    WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The whole command line is split by splitCommandLine's own rules, whose first element is
    // always the program name; begin() + 1 therefore skips only that name.
    const std::vector<std::u16string> args = splitCommandLine(u16(GetCommandLineW()));
    const SetupOptions options = parseSetupOptions({args.begin() + 1, args.end()});
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    WindowState s;
    s.payload = moduleFolder();
    s.version = payloadVersion(s.payload);
    // /lg= takes precedence; otherwise the language follows the user's default UI language.
    s.language = options.language ? *options.language : uiLanguageFromLangId(GetUserDefaultUILanguage());
    InstallChoice& c = s.choice;
    c.folder = options.folder ? wide(*options.folder) : defaultInstallFolder();
    c.startMenu = options.startMenu;
    c.desktop = options.desktop;
    c.launch = options.launch;
    c.checkUpdates = options.checkUpdates;
    c.allUsers = options.allUsers;
    c.restorePoint = options.restorePoint;
    c.language = options.language;

    int exitCode;
    if (options.silent) {
        const InstallResult r = installImagotwin(s.payload, c);
        reportSilently(r.message);
        exitCode = r.exitCode;
    } else {
        // Asked in the window, the Start menu entry and the launch are what most people want.
        if (!(c.startMenu || c.desktop || c.launch || c.checkUpdates || c.allUsers)) c.startMenu = c.launch = true;
        exitCode = runWindow(instance, s);
    }

    // The work folder is removed only when the payload folder passes isStubWorkFolder against the
    // temporary folder, whatever the exit code was. The uninstaller copy started here waits for
    // this process to end before removing it.
    if (options.deleteTempFolder && isStubWorkFolder(u16(s.payload), u16(tempFolder())))
        startRemovalHelper(s.payload + L"\\" + wide(kUninstallerName),
                           {L"/removeSetupFolder=" + s.payload});
    CoUninitialize();
    return exitCode;
}
