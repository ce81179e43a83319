/*
 * Starts the desktop program, owns its single top-level window and ends it. StartProgram sets up
 * OLE, GDI+, common controls, fonts, language and settings, then creates the window with the App
 * as creation parameter. MainWindowProc stores that pointer at WM_NCCREATE and reaches the App
 * through it for every later message. WM_CREATE builds only the start view; a timer then does the
 * rest, one step per message, after the first paint. EnsureView builds any view on demand, once.
 * WM_CLOSE saves the settings, WM_DESTROY stops background work and quits the loop, and EndProgram
 * frees what StartProgram acquired.
 */
#include "ui/main_window.h"

#include <objidl.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <optional>


#include "ui/app.h"
#include "ui/controls.h"
#include "ui/drop_rules.h"
#include "ui/drop_target.h"
#include "ui/info_view.h"
#include "ui/language_win.h"
#include "ui/messages.h"
#include "ui/results_view.h"
#include "ui/settings_view.h"
#include "ui/settings_win.h"
#include "ui/start_view.h"
#include "ui/theme.h"

#ifndef WM_DPICHANGED
// The usual message number, for headers that do not define WM_DPICHANGED.
#define WM_DPICHANGED 0x02E0
#endif

namespace imagotwin {

// Declared ahead so that registerWindowClass, in the anonymous namespace, can take its address.
LRESULT CALLBACK MainWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

// Scaled for the system DPI in StartProgram and used only when no usable saved rectangle exists.
constexpr int kDefaultWindowWidth = 1100;  // at 96 DPI
constexpr int kDefaultWindowHeight = 780;
// Drives the work left for after the first paint, one step per message:
// timer messages come after every paint and every input message.
constexpr UINT_PTR kIdleStartTimerId = 2;

// Nonzero only after GdiplusStartup has set it; EndProgram shuts GDI+ down with it and clears it.
ULONG_PTR g_gdiplusToken = 0;
StartupStepHook g_stepHook = nullptr;

void stepDone(const char* step) {
    if (g_stepHook) g_stepHook(step);
}

// Null until WM_NCCREATE has stored the creation parameter, and null again once WM_NCDESTROY
// clears it, so callers must check.
App* appOf(HWND window) { return reinterpret_cast<App*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// Ordinal comparison with case ignored, so "--OLE-Drop" matches like "--ole-drop" whatever the
// user's locale.
bool equalsIgnoringCase(const std::wstring& a, const wchar_t* b) {
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// The PNG logo as a premultiplied 32-bit top-down DIB, as AlphaBlend takes it.
void loadLogo(App& app) {
    // Each failure on the way from resource to stream returns at once and leaves app.logo null.
    HRSRC found = FindResourceW(app.instance, MAKEINTRESOURCEW(kLogoResourceId), L"PNG");
    if (!found) return;
    HGLOBAL loaded = LoadResource(app.instance, found);
    const DWORD size = SizeofResource(app.instance, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return;
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!stream) return;
    {
        Gdiplus::Bitmap bitmap(stream);
        const int width = static_cast<int>(bitmap.GetWidth()), height = static_cast<int>(bitmap.GetHeight());
        Gdiplus::BitmapData data{};
        Gdiplus::Rect whole(0, 0, width, height);
        // LockBits converts to 32bppPARGB, the premultiplied layout AlphaBlend expects, whatever
        // format the PNG decoded to.
        if (bitmap.GetLastStatus() == Gdiplus::Ok && width > 0 && height > 0 &&
            bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = width;
            // A negative height makes the DIB top-down, matching the row order of the locked GDI+
            // data.
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* pixels = nullptr;
            HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
            if (dib && pixels) {
                // Rows are copied one by one because data.Stride may differ from width*4, while
                // the DIB's 32-bit rows are exactly width*4 bytes. For example, a 100x40 logo
                // copies 40 rows of 400 bytes.
                for (int y = 0; y < height; ++y)
                    memcpy(static_cast<BYTE*>(pixels) + static_cast<size_t>(y) * width * 4,
                           static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                           static_cast<size_t>(width) * 4);
                // The DIB holds its own copy of the pixels, so it outlives the Bitmap; EndProgram
                // deletes it.
                app.logo = dib;
                app.logoSize = SIZE{width, height};
            }
            bitmap.UnlockBits(&data);
        }
    }
    stream->Release();
}

void registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    // Falls back to the stock application icon when the resource cannot be loaded.
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIconId));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // The small icon is loaded at the system's small-icon size; if this fails, hIconSm stays null
    // and Windows takes the small icon from hIcon.
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // There is no class brush: WM_ERASEBKGND paints the background itself with the theme's brush.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExW(&wc);  // a second start in the same process finds it registered
}

void setWindowIcons(App& app) {
    // Loads the icon resource at the size given by a pair of system metrics. It gives 0 on
    // failure, so the matching WM_SETICON below is skipped.
    auto icon = [&](int metricX, int metricY) {
        return reinterpret_cast<LPARAM>(LoadImageW(app.instance, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                                                   GetSystemMetrics(metricX), GetSystemMetrics(metricY), 0));
    };
    if (LPARAM big = icon(SM_CXICON, SM_CYICON)) SendMessageW(app.window, WM_SETICON, ICON_BIG, big);
    if (LPARAM small = icon(SM_CXSMICON, SM_CYSMICON)) SendMessageW(app.window, WM_SETICON, ICON_SMALL, small);
}

// Every view's controls, or only those of a view just made.
void layoutClient(App& app, std::optional<ViewId> only = std::nullopt) {
    RECT client;
    GetClientRect(app.window, &client);
    // LayoutControls never receives an empty area.
    if (client.right <= 0 || client.bottom <= 0) return;  // minimised
    // With `only` set, just that view's controls are placed; the column fits below run in both
    // cases.
    LayoutControls(app, client.right, client.bottom, only);
    FitFolderListColumns(app);
    FitResultColumns(app);
}

// Reapplies every text after a language change: the window title, control labels, each view's
// filled content and a drop-mode status line.
void applyLanguage(App& app) {
    SetWindowTextW(app.window, UiText(0));
    RelabelControls(app);
    RelabelStartView(app);
    FillInfoView(app);
    FillSettingsLists(app);
    RelabelResultsView(app);
    // A drop-mode status is rebuilt from its stored message id rather than kept as text, so it
    // follows the new language.
    if (app.statusIsDropMode && app.drop.modeMessageId != 0)
        SetDropModeStatus(app, DropModeText(app.drop.modeMessageId, app.drop.oleError));
    // Invalidated so the lists repaint with the new language.
    for (int id : {kFolderListId, kIgnoreListId, kResultsListId})
        if (HWND list = Control(app, id)) InvalidateRect(list, nullptr, TRUE);
}

// The start view's controls are made with the window; the results,
// settings and information views' when they are first shown (EnsureView).
// What the first paint does not show waits for the idle-start timer.
void onCreate(App& app, HWND window) {
    // Set here because WM_CREATE arrives inside CreateWindowExW, before StartProgram gets the
    // handle back, and every call below needs app.window.
    app.window = window;
    // A language saved in the settings overrides the one ChooseStartLanguage picked in
    // StartProgram.
    if (std::optional<int> language = LoadLanguageSetting()) setCurrentUiLanguage(*language);
    stepDone("window creation, language key");

    const UINT dpi = WindowDpi(window);
    // The fonts were made in StartProgram at the system DPI. They are remade only when the
    // window's monitor uses another DPI, or when none exist.
    if (dpi != app.dpi || !app.fonts[0]) {
        app.dpi = dpi;
        CreateFonts(app);
    }
    EnsureView(app, ViewId::Start);  // labelled in the current language
    SetWindowTextW(window, UiText(0));
    stepDone("start view controls");
    FillStartView(app);
    ApplyTheme(app);
    stepDone("theme");
    SetUpDragDrop(app);
    stepDone("drag and drop");
    ShowView(app, ViewId::Start);  // laid out when made
    stepDone("show view");
    // onIdleStart re-arms this same id while a search runs and kills it after its last step.
    SetTimer(window, kIdleStartTimerId, 0, nullptr);
}

// After the first paint, one piece per timer message, so that input in
// between is answered at once: the window's icons (until then the class
// icons, the same picture) and the folder lists' shell icons; then the views
// not shown yet, so that their first show is as quick as any later one.
//
// A search started before this work is done comes first: while it runs the
// window only answers, and the rest follows once the search has ended (a
// view the search's end needs is made then, as on any first show).
void onIdleStart(App& app) {
    // While a search runs, idleStartStep is not advanced and the step is retried after 100 ms, so
    // the window only answers until the search ends.
    if (app.run->running) {
        // SetTimer with an existing id replaces that timer, so only one idle-start timer is ever
        // pending.
        SetTimer(app.window, kIdleStartTimerId, 100, nullptr);
        return;
    }
    // The post-increment picks this message's step and moves on to the next: 0 is the icons, 1 the
    // settings view, 2 the results view, and 3 the information view, where the timer stops.
    switch (app.idleStartStep++) {
        case 0:
            setWindowIcons(app);
            AttachFolderIcons(app);
            // UpdateWindow repaints the folder list now, so the newly attached icons show before
            // the next step.
            if (HWND list = Control(app, kFolderListId)) UpdateWindow(list);
            stepDone("idle: window and folder icons");
            break;
        case 1:
            EnsureView(app, ViewId::Settings);
            stepDone("idle: settings view");
            break;
        case 2:
            EnsureView(app, ViewId::Results);
            stepDone("idle: results view");
            break;
        default:
            EnsureView(app, ViewId::Info);
            stepDone("idle: information view");
            // Killing the timer ends the sequence; idleStartDone records that every view has been
            // made.
            KillTimer(app.window, kIdleStartTimerId);
            app.idleStartDone = true;
            break;
    }
}

// The information view's logo is decoded when the view is first made.
void setUpInfoView(App& app) {
    // The check keeps a logo that is already loaded from being decoded again and its DIB from
    // being replaced.
    if (!app.logo) loadLogo(app);
}

void onDpiChanged(App& app, UINT dpi, const RECT& suggested) {
    app.dpi = dpi;
    CreateFonts(app);
    ApplyControlFonts(app);
    // The first columns of both folder lists are reset to their base widths, scaled for the new
    // DPI.
    if (HWND list = Control(app, kFolderListId)) ListView_SetColumnWidth(list, 0, Scale(app, 260));
    if (HWND list = Control(app, kIgnoreListId)) ListView_SetColumnWidth(list, 0, Scale(app, 120));
    // The window takes the rectangle Windows suggests in lParam for the new DPI.
    SetWindowPos(app.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layoutClient(app);  // also when the suggested size equals the old one
}

// Until the theme paints its buttons, they are drawn in its light colours.
void drawButtonWithoutTheme(App& app, const DRAWITEMSTRUCT& item) {
    // Id 200 is the same Back id as kResultsBackId in palette.cpp, so these fills match
    // OwnerButtonFill whether or not the theme draws the button.
    COLORREF fill = item.CtlID == 200 ? RGB(255, 165, 0) : RGB(124, 252, 0);
    if (item.itemState & ODS_DISABLED) fill = RGB(120, 120, 120);
    DrawOwnerButton(item, fill, RGB(90, 90, 90), Font(app, FontRole::Normal), static_cast<int>(app.dpi));
}

// Each view handles its own ids; the first that knows one ends the search.
void onCommand(App& app, int id, int code) {
    // Short-circuit ||: each handler returns true for an id it owns, so later views are not asked,
    // and an id no view knows is dropped.
    OnStartCommand(app, id, code) || OnResultsCommand(app, id, code) || OnSettingsCommand(app, id, code) ||
        OnInfoCommand(app, id, code);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The App pointer passed to CreateWindowExW is stored here so that every later message can
    // find it.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, msg, wParam, lParam);
    }
    App* appPtr = appOf(window);
    // WM_GETMINMAXINFO can arrive before WM_NCCREATE, when no App is stored yet, so it falls back
    // to the system DPI.
    if (msg == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const int dpi = static_cast<int>(appPtr ? appPtr->dpi : SystemDpi());
        const LayoutSize s{0, 0, dpi};
        // The minimum track size in pixels is the minimum window size scaled by the DPI.
        info->ptMinTrackSize.x = s.S(kMinimumWindowWidth);
        info->ptMinTrackSize.y = s.S(kMinimumWindowHeight);
        return 0;
    }
    // Other messages that arrive before WM_NCCREATE or after WM_NCDESTROY get default handling.
    if (!appPtr) return DefWindowProcW(window, msg, wParam, lParam);
    App& app = *appPtr;

    // Theme messages come first. HandleThemeMessage returns true when it has put the answer in
    // `themed`; otherwise the fallback below runs.
    LRESULT themed = 0;
    switch (msg) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_SETTINGCHANGE:
            if (HandleThemeMessage(app, msg, wParam, lParam, themed)) return themed;
            break;
        case WM_ERASEBKGND: {
            if (HandleThemeMessage(app, msg, wParam, lParam, themed)) return themed;
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client,
                     app.theme.windowBrush ? app.theme.windowBrush : GetSysColorBrush(COLOR_BTNFACE));
            // Returning 1 tells Windows the background has been erased.
            return 1;
        }
        case WM_DRAWITEM:
            if (HandleThemeMessage(app, msg, wParam, lParam, themed)) return themed;
            drawButtonWithoutTheme(app, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        default:
            break;
    }

    switch (msg) {
        case WM_CREATE:
            onCreate(app, window);
            return 0;
        case WM_SIZE:
            // Layout is skipped while minimised. The redraw with RDW_ALLCHILDREN repaints the
            // children that the layout moved.
            if (wParam != SIZE_MINIMIZED) {
                layoutClient(app);
                RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            }
            return 0;
        case WM_DPICHANGED:
            // The new DPI is in the high word of wParam; lParam points to the suggested window
            // rectangle.
            onDpiChanged(app, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_COMMAND:
            onCommand(app, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY: {
            const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
            LRESULT result = 0;
            // Each view's notify handler returns true and sets `result` when it owns the
            // notification; otherwise default handling follows.
            if (OnStartNotify(app, header, result) || OnSettingsNotify(app, header, result) ||
                OnResultsNotify(app, header, result))
                return result;
            break;
        }
        case WM_SETCURSOR:
            // The hand cursor is shown only over this window's own link controls; wParam is the
            // window under the cursor.
            if (IsLinkControl(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))) &&
                GetParent(reinterpret_cast<HWND>(wParam)) == window) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_HSCROLL:
            if (OnStartScroll(app, reinterpret_cast<HWND>(lParam))) return 0;
            break;
        case WM_TIMER:
            // Two timers share WM_TIMER, the search progress timer and the idle-start timer; any
            // other id falls through to DefWindowProcW.
            if (wParam == kProgressTimerId) {
                OnSearchTimer(app);
                return 0;
            }
            if (wParam == kIdleStartTimerId) {
                onIdleStart(app);
                return 0;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            // Only the information view draws on the window surface; for the other views
            // BeginPaint and EndPaint just validate the region.
            if (app.view == ViewId::Info) PaintInfoView(app, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_DROPFILES:
            OnDropFiles(app, reinterpret_cast<HDROP>(wParam));
            return 0;
        case kSearchDoneMessage:
            // lParam carries a heap object that the window frees, as messages.h states.
            OnSearchDone(app, lParam);
            return 0;
        case kThumbnailReadyMessage:
            OnThumbnailReady(app, lParam);
            return 0;
        case kLanguageChangedMessage:
            applyLanguage(app);
            // RDW_FRAME also repaints the title bar, which shows the new window text.
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            return 0;
        case WM_CLOSE:
            // The column widths and the start view's state are copied into the settings before the
            // save, so the save sees the latest values.
            SaveResultColumnWidths(app);
            CopyStartView(app);
            SaveAppSettings(app);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // Cancel is flagged first so that a running search can stop; the timer and thumbnail
            // workers stop before the drop target and theme resources go away.
            app.run->cancel = true;
            KillTimer(window, kProgressTimerId);
            StopThumbnailWorkers(app);
            TearDownDragDrop(app);
            ReleaseTheme(app);
            // The quit message ends RunMessageLoop's GetMessageW loop with code 0.
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // With the pointer and app.window cleared, later messages take the default path and
            // EndProgram does not destroy the window a second time.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            app.window = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

void EnsureView(App& app, ViewId view) {
    // viewMade is indexed by the ViewId value. The flag is set before building, so a nested call
    // made during creation does not build the same view twice.
    bool& made = app.viewMade[static_cast<size_t>(view)];
    // Without a window the controls have no parent, so nothing is made and the flag stays false
    // for a later call.
    if (made || !app.window) return;
    made = true;
    CreateViewControls(app, view);
    switch (view) {
        case ViewId::Start:
            SetUpStartView(app);
            RelabelStartView(app);
            break;
        case ViewId::Results:
            SetUpResultsView(app);
            break;
        case ViewId::Settings:
            SetUpIgnoreList(app);
            FillSettingsLists(app);
            break;
        case ViewId::Info:
            setUpInfoView(app);
            FillInfoView(app);
            break;
    }
    // The steps common to every view: labels, theme, drop handling, and the layout of only this
    // view's controls.
    RelabelControls(app, view);
    ApplyThemeToView(app, view);
    SetUpDragDropForView(app, view);
    layoutClient(app, view);
}

void ShowView(App& app, ViewId view) {
    EnsureView(app, view);
    app.view = view;
    ShowViewControls(app, view);
    ApplyRunningState(app);
    // Keyboard focus must not stay on a control that was just hidden.
    HWND focus = GetFocus();
    // Only this window's child controls are checked; focus moves to the main window itself.
    if (focus && GetParent(focus) == app.window && !IsWindowVisible(focus)) SetFocus(app.window);
    // The whole client area is invalidated, so the erase covers the old view's area and WM_PAINT
    // runs for the information view.
    InvalidateRect(app.window, nullptr, TRUE);
}

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    // argv[0] is the program path and is skipped; LocalFree releases the single block that
    // CommandLineToArgvW returns.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

CommandLineChoice ParseCommandLine(const std::vector<std::wstring>& args) {
    CommandLineChoice choice;
    for (const std::wstring& arg : args) {
        // Both flags may be set at once; any other argument, including an unknown option, is taken
        // as a folder.
        if (equalsIgnoringCase(arg, L"--legacy-drop")) choice.legacyDrop = true;
        else if (equalsIgnoringCase(arg, L"--ole-drop")) choice.oleDrop = true;
        else choice.folders.push_back(arg);
    }
    return choice;
}

bool StartProgram(App& app, HINSTANCE instance, const std::vector<std::wstring>& args, int show) {
    app.instance = instance;
    // OLE is initialised on this thread before any window exists; EndProgram uninitialises it.
    OleInitialize(nullptr);
    stepDone("OLE");
    // Called ahead of LoadSettings; its result is not kept here.
    SettingsFilePath();
    stepDone("settings path");

    Gdiplus::GdiplusStartupInput gdiplusInput;
    // The token stays in g_gdiplusToken until EndProgram; loadLogo's Bitmap needs GDI+ running.
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &gdiplusInput, nullptr);
    stepDone("GDI+");
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                             ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    stepDone("common controls");

    // The fonts are made for the system DPI now; onCreate remakes them if the window's monitor
    // differs.
    app.dpi = SystemDpi();
    CreateFonts(app);
    stepDone("fonts");

    // The language must be chosen before CreateWindowExW, whose title is UiText(0).
    ChooseStartLanguage();
    stepDone("language");
    app.settings = LoadSettings();
    stepDone("settings");

    registerWindowClass(instance);

    const CommandLineChoice choice = ParseCommandLine(args);
    app.forceLegacyDrop = choice.legacyDrop;
    app.forceOleDrop = choice.oleDrop;

    const WindowRectSetting saved = LoadWindowRect();
    RECT rect{saved.left, saved.top, saved.right, saved.bottom};
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    int width = LayoutSize{0, 0, static_cast<int>(app.dpi)}.S(kDefaultWindowWidth);
    int height = LayoutSize{0, 0, static_cast<int>(app.dpi)}.S(kDefaultWindowHeight);
    // The saved rectangle is used only when it is non-empty and touches a monitor. For example,
    // left 100 with right 50 fails, and a rectangle on a monitor no longer attached makes
    // MonitorFromRect return null; either way the window opens at the default place with the
    // scaled default size.
    if (saved.left < saved.right && saved.top < saved.bottom && MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) {
        x = saved.left;
        y = saved.top;
        width = saved.right - saved.left;
        height = saved.bottom - saved.top;
    }

    stepDone("window class, command line, rectangle");

    // &app becomes lpCreateParams, which WM_NCCREATE stores. WS_CLIPCHILDREN keeps the background
    // erase from painting over the child controls.
    HWND window = CreateWindowExW(0, kMainWindowClass, UiText(0), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y,
                                  width, height, nullptr, nullptr, instance, &app);
    if (!window) return false;
    stepDone("window created");

    // Redraw is off while the saved rows and the command-line folders are added, so the list
    // repaints once at the end.
    HWND list = Control(app, kFolderListId);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (const std::wstring& folder : app.settings.folders) InsertFolderRow(list, folder);
    for (const std::wstring& folder : choice.folders) AddSearchFolder(app, folder);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    stepDone("folders");

    // The window is shown in the caller's mode first and then maximised if it was saved that way;
    // the created rectangle stays as the restored size.
    ShowWindow(window, show);
    if (saved.maximized) ShowWindow(window, SW_MAXIMIZE);
    stepDone("show window");
    // UpdateWindow forces the first WM_PAINT now, before the message loop starts; the idle-start
    // steps follow it.
    UpdateWindow(window);
    stepDone("update window");
    return true;
}

void DispatchLoopMessage(App& app, MSG& msg) {
    // IsDialogMessageW handles Tab and arrow navigation among the children; a message it consumes
    // is not translated or dispatched again.
    if (app.window && IsDialogMessageW(app.window, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

int RunMessageLoop(App& app) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchLoopMessage(app, msg);
    // When GetMessageW returns 0, msg holds WM_QUIT, whose wParam is the code given to
    // PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

void SetStartupStepHook(StartupStepHook hook) { g_stepHook = hook; }

void EndProgram(App& app) {
    // app.window is null once WM_NCDESTROY has run, so an already destroyed window is not
    // destroyed again.
    if (app.window) DestroyWindow(app.window);
    if (app.folderIconPlaceholder) ImageList_Destroy(app.folderIconPlaceholder);
    app.folderIconPlaceholder = nullptr;
    DestroyFonts(app);
    if (app.logo) DeleteObject(app.logo);
    app.logo = nullptr;
    // OLE and GDI+ are shut down last, after the fonts and the logo that may have used them are
    // freed.
    OleUninitialize();
    if (g_gdiplusToken) Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
}

}  // namespace imagotwin
