#include "views_window.h"

#include <commctrl.h>

#include <filesystem>
#include <stdexcept>

#include "ui/drop_target.h"
#include "ui/info_view.h"
#include "ui/settings_view.h"
#include "ui/settings_win.h"
#include "ui/theme.h"
#include "ui/view_table.h"

namespace imagotwin::test {

namespace {

ViewsWindow* g_current = nullptr;

struct KindClass {
    const wchar_t* className;
    DWORD style;
};

KindClass classOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label: return {L"STATIC", SS_LEFT | SS_NOTIFY};
        case ControlKind::LabelCentred: return {L"STATIC", SS_CENTER | SS_NOTIFY};
        case ControlKind::LabelRight: return {L"STATIC", SS_RIGHT | SS_NOTIFY};
        case ControlKind::LabelEllipsis: return {L"STATIC", SS_LEFT | SS_ENDELLIPSIS};
        case ControlKind::Link: return {L"STATIC", SS_LEFT | SS_NOTIFY};
        case ControlKind::LinkRight: return {L"STATIC", SS_RIGHT | SS_NOTIFY};
        case ControlKind::OwnerButton: return {L"BUTTON", BS_OWNERDRAW | WS_TABSTOP};
        case ControlKind::Radio: return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP};
        case ControlKind::RadioGroupStart: return {L"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP};
        case ControlKind::CheckBox: return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
        case ControlKind::ListView: return {WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP};
        case ControlKind::TrackBar: return {TRACKBAR_CLASSW, TBS_AUTOTICKS | WS_TABSTOP};
        case ControlKind::ProgressBar: return {PROGRESS_CLASSW, 0};
        case ControlKind::ComboBox: return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
        case ControlKind::Edit: return {L"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP};
        case ControlKind::NumberEdit: return {L"EDIT", ES_NUMBER | ES_CENTER | WS_BORDER | WS_TABSTOP};
    }
    return {L"STATIC", 0};
}

HFONT makeFont(int px, int weight, bool underline, UINT dpi) {
    // Without anti-aliasing, so that text pixels carry the exact text colour.
    return CreateFontW(-MulDiv(px, static_cast<int>(dpi), 96), 0, 0, 0, weight, FALSE, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                       DEFAULT_PITCH, L"Segoe UI");
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ViewsWindow* w = g_current;
    if (!w || w->app.window != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
    App& app = w->app;
    LRESULT result = 0;
    if (HandleThemeMessage(app, msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            if (OnSettingsCommand(app, id, code) || OnInfoCommand(app, id, code)) return 0;
            break;
        }
        case WM_NOTIFY:
            if (OnSettingsNotify(app, *reinterpret_cast<const NMHDR*>(lParam), result)) return result;
            break;
        case WM_DROPFILES:
            OnDropFiles(app, reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintInfoView(app, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void layout(App& app) {
    RECT client;
    GetClientRect(app.window, &client);
    const LayoutSize size{client.right, client.bottom, static_cast<int>(app.dpi)};
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls)
            if (HWND h = GetDlgItem(app.window, c.id)) {
                const ControlBox b = c.layout(size);
                MoveWindow(h, b.x, b.y, b.width, b.height, FALSE);
            }
}

}  // namespace

int ScriptedDialogs::messageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
    boxes.push_back({text, caption, type});
    return IDOK;
}

std::optional<std::wstring> ScriptedDialogs::browseFolder(HWND, const std::wstring& title) {
    browseTitles.push_back(title);
    if (folders.empty()) return std::nullopt;
    std::wstring f = folders.front();
    folders.pop_front();
    return f;
}

ViewsWindow::ViewsWindow(std::wstring ini, UINT dpi) : iniPath(std::move(ini)) {
    static const ATOM cls = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"ImagotwinViewsTest";
        return RegisterClassW(&wc);
    }();
    if (!cls) throw std::runtime_error("RegisterClassW failed");
    g_current = this;
    SetDialogHostForTest(&dialogs);
    app.instance = GetModuleHandleW(nullptr);
    app.dpi = dpi;
    app.fonts = {makeFont(15, 400, false, dpi), makeFont(15, 700, false, dpi), makeFont(28, 400, false, dpi),
                 makeFont(16, 400, true, dpi),  makeFont(22, 700, false, dpi), makeFont(14, 400, false, dpi)};
    app.window = CreateWindowExW(0, L"ImagotwinViewsTest", L"Imagotwin", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                 1100, 780, nullptr, nullptr, app.instance, nullptr);
    if (!app.window) throw std::runtime_error("CreateWindowExW failed");
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls) {
            const KindClass k = classOf(c.kind);
            HWND h = CreateWindowExW(0, k.className, c.textId >= 0 ? UiText(c.textId) : L"", WS_CHILD | k.style, 0, 0,
                                     10, 10, app.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                     app.instance, nullptr);
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font(app, c.font)), FALSE);
        }
    // The start view's folder list, the target of drops outside the ignore list.
    CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 10, 10, app.window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(103)), app.instance, nullptr);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    ListView_InsertColumn(control(103), 0, &column);
    ListView_InsertColumn(control(103), 1, &column);

    FillSettingsLists(app);
    FillInfoView(app);
    ApplyTheme(app);
    layout(app);
    ShowView(app, ViewId::Start);
    ShowWindow(app.window, SW_SHOWNORMAL);
    UpdateWindow(app.window);
    pump();
}

ViewsWindow::~ViewsWindow() {
    TearDownDragDrop(app);
    DestroyWindow(app.window);
    ReleaseTheme(app);
    for (HFONT f : app.fonts) DeleteObject(f);
    SetDialogHostForTest(nullptr);
    g_current = nullptr;
    pump();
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
    SendMessageW(control(id), BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
    command(id, BN_CLICKED);
}

std::wstring ViewsWindow::text(int id) const {
    wchar_t buffer[1024] = {};
    GetWindowTextW(control(id), buffer, 1024);
    return buffer;
}

void ViewsWindow::pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

ViewsWindow* CurrentViewsWindow() { return g_current; }

ScratchFolder::ScratchFolder() {
    static int counter = 0;
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp) + L"imagotwin-views-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
    wchar_t saved[4096] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 4096);
    savedLocalAppData_ = saved;
    SetEnvironmentVariableW(L"LOCALAPPDATA", (path_ + L"\\LocalAppData").c_str());
}

ScratchFolder::~ScratchFolder() {
    SetEnvironmentVariableW(L"LOCALAPPDATA", savedLocalAppData_.empty() ? nullptr : savedLocalAppData_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::wstring ScratchFolder::makeFolder(const std::wstring& name) const {
    const std::wstring p = *this / name;
    std::filesystem::create_directories(p);
    return p;
}

std::wstring ScratchFolder::makeFile(const std::wstring& name) const {
    const std::wstring p = *this / name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(h, "x", 1, &written, nullptr);
    CloseHandle(h);
    return p;
}

}  // namespace imagotwin::test
