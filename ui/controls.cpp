/*
 * Turns the view tables into Win32 child controls. Each ControlSpec's kind picks a window class
 * and styles, its font role one of the six Segoe UI fonts held in app.fonts, and its layout
 * function a rectangle for the current client size. CreateFonts must run before CreateViewControls
 * or ApplyControlFonts, since both hand out the handles stored in app.fonts. Because CreateFonts
 * deletes the previous set, existing controls need ApplyControlFonts afterwards. Link kinds are
 * statics with a subclass that adds Enter and Space activation and a focus rectangle. The DPI
 * comes from GetDpiForWindow when user32 exports it, otherwise from the screen.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/app.h"

namespace imagotwin {
namespace {

// pixels becomes a negative font height in CreateFonts, which asks GDI for that character height
// rather than cell height.
struct FontSpec {
    int pixels;  // at 96 DPI
    int weight;
    bool underline;
};

// Indexed by FontRole.
constexpr FontSpec kFonts[kFontRoleCount] = {
    {15, FW_NORMAL, false},  // normal
    {15, FW_BOLD, false},    // bold
    {28, FW_NORMAL, false},  // title
    {16, FW_NORMAL, true},   // link
    {22, FW_BOLD, false},    // product
    {14, FW_NORMAL, false},  // small
};

// At creation these styles are combined with WS_CHILD but not WS_VISIBLE, so every control starts
// hidden.
struct ClassAndStyle {
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
};

// SS_NOPREFIX makes an ampersand in a label show literally. WS_GROUP starts a new group for
// arrow-key navigation.
ClassAndStyle classFor(const ControlSpec& c) {
    switch (c.kind) {
        case ControlKind::Label: return {WC_STATICW, SS_LEFT | SS_NOPREFIX, 0};
        case ControlKind::LabelCentred: return {WC_STATICW, SS_CENTER | SS_NOPREFIX, 0};
        case ControlKind::LabelRight: return {WC_STATICW, SS_RIGHT | SS_NOPREFIX, 0};
        case ControlKind::LabelEllipsis: return {WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0};
        // SS_NOTIFY makes a click arrive as WM_COMMAND with the control's id,
        // exactly like a button's.
        case ControlKind::Link: return {WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_NOTIFY | WS_TABSTOP, 0};
        case ControlKind::LinkRight: return {WC_STATICW, SS_RIGHT | SS_NOPREFIX | SS_NOTIFY | WS_TABSTOP, 0};
        // BS_OWNERDRAW sends WM_DRAWITEM to the main window, where DrawOwnerButton paints it.
        case ControlKind::OwnerButton: return {WC_BUTTONW, BS_OWNERDRAW | WS_TABSTOP, 0};
        // Only RadioGroupStart carries WS_GROUP and WS_TABSTOP. The plain radios after it join its
        // group and are reached with the arrow keys.
        case ControlKind::Radio: return {WC_BUTTONW, BS_AUTORADIOBUTTON, 0};
        case ControlKind::RadioGroupStart: return {WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0};
        case ControlKind::CheckBox: return {WC_BUTTONW, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0};
        case ControlKind::ListView: {
            DWORD style = LVS_REPORT | WS_TABSTOP | WS_GROUP;
            // The results list is virtual and keeps its selection visible; the
            // folder lists share the system's image list, which they must not free.
            style |= c.id == kResultsListId ? LVS_OWNERDATA | LVS_SHOWSELALWAYS : LVS_SHAREIMAGELISTS;
            return {WC_LISTVIEWW, style, WS_EX_CLIENTEDGE};
        }
        case ControlKind::TrackBar: return {TRACKBAR_CLASSW, TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP | WS_GROUP, 0};
        case ControlKind::ProgressBar: return {PROGRESS_CLASSW, 0, 0};
        case ControlKind::ComboBox: return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0};
        case ControlKind::Edit: return {WC_EDITW, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE};
        case ControlKind::NumberEdit:
            return {WC_EDITW, ES_CENTER | ES_NUMBER | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE};
        case ControlKind::Button: return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0};
    }
    // Reached only for a kind value the switch does not handle: a blank static.
    return {WC_STATICW, 0, 0};
}

// Only the dpi is filled in, so fonts and focus insets use the same LayoutSize::S arithmetic as
// the layout functions.
int scale(int px96, int dpi) { return LayoutSize{0, 0, dpi}.S(px96); }

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Passed to SetWindowSubclass and handed back as id, so WM_NCDESTROY can remove exactly this
// subclass.
constexpr UINT_PTR kLinkKeysSubclassId = 0x6B4C;  // "Lk"

bool isLinkKind(ControlKind kind) { return kind == ControlKind::Link || kind == ControlKind::LinkRight; }

// The focus rectangle of a link: around its text as the static draws it
// (left- or right-aligned, one line), unless the window hides focus cues
// until the keyboard is used.
void drawLinkFocus(HWND link, HDC dc) {
    if (GetFocus() != link || (SendMessageW(link, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) return;
    wchar_t text[256] = {};
    GetWindowTextW(link, text, 256);
    RECT client;
    GetClientRect(link, &client);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)));
    RECT box = client;
    DrawTextW(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    // The box is two pixels wider than the measured text and clamped to the client area. A
    // right-aligned link gets its box against the right edge instead of the left.
    const int width = std::min(static_cast<int>(box.right - box.left + 2), static_cast<int>(client.right));
    const int height = std::min(static_cast<int>(box.bottom - box.top), static_cast<int>(client.bottom));
    const bool right = (GetWindowLongW(link, GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT;
    RECT focus{right ? client.right - width : 0, 0, right ? client.right : width, height};
    // Fixed colours make DrawFocusRect's dotted pattern independent of whatever the static left
    // selected in the DC.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
}

// Links are statics: keyboard focus, Enter and Space are added here. The
// command goes to the parent exactly as a click's STN_CLICKED does.
LRESULT CALLBACK linkKeysProc(HWND link, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    switch (msg) {
        // Adding DLGC_WANTMESSAGE for an Enter or Space key-down makes a dialog-style message loop
        // pass the key to the link instead of handling it itself.
        case WM_GETDLGCODE: {
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            LRESULT code = DefSubclassProc(link, msg, wParam, lParam);
            if (key && key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_SPACE))
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
            // Bit 30 of lParam is set for auto-repeat, so holding the key runs the command only
            // once.
            if ((wParam == VK_RETURN || wParam == VK_SPACE) && !(lParam & (1 << 30))) {  // not a repeat
                SendMessageW(GetParent(link), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(link), STN_CLICKED),
                             reinterpret_cast<LPARAM>(link));
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_UPDATEUISTATE:
            // Repaints the whole control so the focus rectangle appears or disappears with focus
            // and with the window's focus-cue state.
            InvalidateRect(link, nullptr, TRUE);
            break;
        case WM_PAINT: {
            // Without focus there is no rectangle, and the static paints itself as usual.
            if (GetFocus() != link) break;
            // The static paints into our paint DC, so the rectangle is drawn
            // once, inside the same update region.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(link, &ps);
            // WM_PRINTCLIENT makes the static draw its text into the DC from BeginPaint, and the
            // rectangle is then drawn over it.
            DefSubclassProc(link, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            drawLinkFocus(link, dc);
            EndPaint(link, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: {
            const LRESULT r = DefSubclassProc(link, msg, wParam, lParam);
            // Painting requested from outside through WM_PRINTCLIENT gets the same rectangle as a
            // normal paint.
            drawLinkFocus(link, reinterpret_cast<HDC>(wParam));
            return r;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(link, linkKeysProc, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(link, msg, wParam, lParam);
}

// GetDpiForWindow is looked up by name because older systems' user32 lacks it, and then fn is
// null. The function-local static does the lookup once.
GetDpiForWindowFn getDpiForWindow() {
    static const GetDpiForWindowFn fn = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return fn;
}

}  // namespace

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // Falls back to 96 when there is no screen DC or it reports a non-positive DPI.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT WindowDpi(HWND window) {
    if (auto fn = getDpiForWindow(); fn && window) {
        // GetDpiForWindow returns 0 for an invalid window, which also falls back to SystemDpi.
        if (UINT dpi = fn(window)) return dpi;
    }
    return SystemDpi();
}

void DestroyFonts(App& app) {
    for (HFONT& f : app.fonts) {
        if (f) DeleteObject(f);
        // Each slot is set to null, so a second call or a later CreateFonts never deletes a handle
        // twice.
        f = nullptr;
    }
}

void CreateFonts(App& app) {
    DestroyFonts(app);
    for (int i = 0; i < kFontRoleCount; ++i) {
        const FontSpec& s = kFonts[i];
        // CreateFonts deletes the previous fonts first, so controls still holding an old handle
        // must be given the new one through ApplyControlFonts.
        app.fonts[i] = CreateFontW(-Scale(app, s.pixels), 0, 0, 0, s.weight, FALSE, s.underline, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    }
}

// No range check: role must lie below kFontRoleCount.
HFONT Font(const App& app, FontRole role) { return app.fonts[static_cast<int>(role)]; }

int Scale(const App& app, int px96) { return scale(px96, static_cast<int>(app.dpi)); }

// Returns null for a control whose view has not been created yet, and every caller here skips
// those.
HWND Control(const App& app, int id) { return GetDlgItem(app.window, id); }

bool IsLinkControl(int id) {
    const ControlSpec* c = FindControl(id);
    return c && isLinkKind(c->kind);
}

void CreateViewControls(App& app, ViewId view) {
    for (const ControlSpec& c : ViewControls(view)) {
        const ClassAndStyle cs = classFor(c);
        // The table id becomes the control id through the HMENU argument, which is how Control and
        // WM_COMMAND find it. The size of 10 x 10 is replaced by LayoutControls.
        HWND child = CreateWindowExW(cs.exStyle, cs.windowClass, L"", WS_CHILD | cs.style, 0, 0, 10, 10, app.window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), app.instance, nullptr);
        // A control that fails to create is skipped silently. Control then returns null for its
        // id.
        if (!child) continue;
        // No redraw is requested because the control is still hidden.
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font(app, c.font)), FALSE);
        if (isLinkKind(c.kind)) SetWindowSubclass(child, linkKeysProc, kLinkKeysSubclassId, 0);
    }
}

void ApplyControlFonts(App& app) {
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls)
            if (HWND child = Control(app, c.id))
                SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font(app, c.font)), FALSE);
}

void RelabelControls(App& app, ViewId view) {
    for (const ControlSpec& c : ViewControls(view))
        if (c.textId >= 0)
            if (HWND child = Control(app, c.id)) SetWindowTextW(child, UiText(c.textId));
}

void RelabelControls(App& app) {
    for (const ViewTable& view : AllViewTables()) RelabelControls(app, view.view);
}

void ShowViewControls(App& app, ViewId shown) {
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls)
            if (HWND child = Control(app, c.id)) ShowWindow(child, view.view == shown ? SW_SHOWNA : SW_HIDE);
}

void LayoutControls(App& app, int clientWidth, int clientHeight, std::optional<ViewId> only) {
    const LayoutSize size{clientWidth, clientHeight, static_cast<int>(app.dpi)};
    int count = 0;
    // Counts the controls of every view even when only one is laid out, which keeps this an upper
    // bound for BeginDeferWindowPos.
    for (const ViewTable& view : AllViewTables()) count += static_cast<int>(view.controls.size());
    HDWP batch = BeginDeferWindowPos(count);
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls) {
            if (only && view.view != *only) continue;
            HWND child = Control(app, c.id);
            if (!child || !c.layout) continue;
            // Without a logo, the logo box is not moved and keeps whatever position it had.
            if (c.id == kLogoBoxId && !app.logo) continue;
            const ControlBox b = c.layout(size);
            const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
            // If BeginDeferWindowPos or a DeferWindowPos call returns null, batch stays null and
            // the remaining controls are moved one at a time.
            if (batch) batch = DeferWindowPos(batch, child, nullptr, b.x, b.y, b.width, b.height, flags);
            else SetWindowPos(child, nullptr, b.x, b.y, b.width, b.height, flags);
        }
    if (batch) EndDeferWindowPos(batch);
}

void DrawOwnerButton(const DRAWITEMSTRUCT& item, COLORREF fill, COLORREF frame, HFONT font, int dpi) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    HBRUSH fillBrush = CreateSolidBrush(fill);
    // Each brush is created and deleted within the call, so nothing is kept between paints.
    FillRect(dc, &r, fillBrush);
    DeleteObject(fillBrush);

    HBRUSH frameBrush = CreateSolidBrush(frame);
    RECT outer = r;
    FrameRect(dc, &outer, frameBrush);
    RECT inner = outer;
    // The second frame, inset by one pixel, gives a two-pixel border in the frame colour.
    InflateRect(&inner, -1, -1);
    FrameRect(dc, &inner, frameBrush);
    DeleteObject(frameBrush);

    wchar_t text[129] = {};
    GetWindowTextW(item.hwndItem, text, 129);
    RECT textRect = r;
    // A pressed button draws its text one pixel right and down.
    if (item.itemState & ODS_SELECTED) OffsetRect(&textRect, 1, 1);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);

    if (item.itemState & ODS_FOCUS) {
        RECT focus = r;
        // The focus inset scales with the DPI. At 96 DPI it is scale(4, 96), the unscaled 4
        // pixels.
        const int inset = scale(4, dpi);
        InflateRect(&focus, -inset, -inset);
        DrawFocusRect(dc, &focus);
    }
}

}  // namespace imagotwin
