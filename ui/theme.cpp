// The theme on the real window: brushes, title bar, visual styles, colour
// messages, owner-drawn buttons and dark list headers.
#include "ui/theme.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwchar>

#include "ui/app.h"
#include "ui/controls.h"

namespace imagotwin {

namespace {

constexpr DWORD kDwmImmersiveDarkMode = 20;
constexpr DWORD kDwmImmersiveDarkModeBefore20H1 = 19;
// The same id is passed to SetWindowSubclass and handed back to darkHeaderProc, which uses it to
// remove just this subclass.
constexpr UINT_PTR kDarkHeaderSubclassId = 0x7448;  // "tH"

COLORREF ref(Rgb c) { return RGB(c.r, c.g, c.b); }

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Looked up once at run time: the program must also start where dwmapi.dll
// or the function is missing.
DwmSetWindowAttributeFn dwmSetWindowAttribute() {
    // A function-local static, so the lookup runs once even with several callers. The module is
    // never released, so the pointer stays valid.
    static const DwmSetWindowAttributeFn fn = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<DwmSetWindowAttributeFn>(
                         reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    return fn;
}

void setTitleBar(HWND window, bool dark) {
    DwmSetWindowAttributeFn set = dwmSetWindowAttribute();
    if (!set) return;
    const BOOL value = dark ? TRUE : FALSE;
    // If the first attribute is refused, the lower-numbered one is tried. If both fail, the title
    // bar is left as it is and nothing is reported.
    if (FAILED(set(window, kDwmImmersiveDarkMode, &value, sizeof value)))
        set(window, kDwmImmersiveDarkModeBefore20H1, &value, sizeof value);
}

// Controls of views not made yet are skipped: a view made later gets its
// styles and colours when it is made (ApplyThemeToView).
bool inScope(int id, std::optional<ViewId> view) { return !view || IsControlOfView(id, *view); }

// In dark mode each group uses darkApp with darkIdList; in light mode it uses lightApp with a null
// id list. For header groups the theme goes on the list's header control, not on the list. A view
// of nullopt covers every id.
void applyVisualStyles(const App& app, std::optional<ViewId> view) {
    const bool dark = app.theme.dark;
    for (const VisualStyleGroup& group : VisualStyleGroups()) {
        const wchar_t* appName = dark ? group.darkApp : group.lightApp;
        const wchar_t* idList = dark ? group.darkIdList : nullptr;
        for (int id : group.ids) {
            if (!inScope(id, view)) continue;
            HWND control = GetDlgItem(app.window, id);
            if (!control) continue;
            if (group.headers) control = ListView_GetHeader(control);
            if (control) SetWindowTheme(control, appName, idList);
        }
    }
}

void applyListColours(const App& app, std::optional<ViewId> view) {
    for (const ListColours& list : ThemedListColours()) {
        if (!inScope(list.id, view)) continue;
        HWND control = GetDlgItem(app.window, list.id);
        if (!control) continue;
        // The item text background gets the same colour as the list background, so no differently
        // coloured band shows behind the text.
        ListView_SetBkColor(control, ThemeColour(app, list.back));
        ListView_SetTextBkColor(control, ThemeColour(app, list.back));
        ListView_SetTextColor(control, ThemeColour(app, list.text));
    }
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    // A brush is created and deleted on every call, so nothing is held between paints.
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// One item of a dark list header; the default drawing is skipped.
void drawDarkHeaderItem(const App& app, const NMCUSTOMDRAW& draw) {
    HWND header = draw.hdr.hwndFrom;
    HDC dc = draw.hdc;
    const RECT r = draw.rc;

    wchar_t text[256] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    // One less than the buffer size, which leaves room for the terminator.
    item.cchTextMax = 255;
    Header_GetItem(header, static_cast<int>(draw.dwItemSpec), &item);

    const bool selected = (draw.uItemState & CDIS_SELECTED) != 0;
    // A pressed item gets the fixed selected fill; other items get the edit background of the
    // current palette.
    fill(dc, r, selected ? ref(kHeaderSelectedFill) : ThemeColour(app, kColourEditBack));

    HPEN divider = CreatePen(PS_SOLID, 1, ref(kHeaderDivider));
    HGDIOBJ oldPen = SelectObject(dc, divider);
    const int inset = Scale(app, 3);
    // A vertical divider at the item's right edge, inset at top and bottom, then a full-width line
    // along the bottom edge.
    line(dc, r.right - 1, r.top + inset, r.right - 1, r.bottom - inset);
    line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    SelectObject(dc, oldPen);
    DeleteObject(divider);

    RECT textRect = r;
    // For sort up, d is positive: both outer points sit d below the middle and the centre point
    // sits d above it, which draws a ^. Sort down flips the sign. The text is then stopped 22
    // scaled pixels short of the right edge so it does not run under the chevron, but not past
    // r.left.
    if (item.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
        const int d = Scale(app, (item.fmt & HDF_SORTUP) ? 2 : -2);
        const int middle = (r.top + r.bottom) / 2;
        HPEN chevron = CreatePen(PS_SOLID, std::max(1, Scale(app, 2)), ref(kHeaderChevron));
        oldPen = SelectObject(dc, chevron);
        const POINT points[3] = {{r.right - Scale(app, 18), middle + d},
                                 {r.right - Scale(app, 14), middle - d},
                                 {r.right - Scale(app, 10), middle + d}};
        Polyline(dc, points, 3);
        SelectObject(dc, oldPen);
        DeleteObject(chevron);
        textRect.right = std::max(r.left, r.right - Scale(app, 22));
    }

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
    // Uses the header's own font if it has one, otherwise the Normal font role. The text colour is
    // fixed white because this path runs only under the dark palette.
    HGDIOBJ oldFont = SelectObject(dc, font ? font : Font(app, FontRole::Normal));
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    textRect.left += Scale(app, 8);
    textRect.right -= Scale(app, 8);
    UINT align = DT_LEFT;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = DT_CENTER;
    else if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = DT_RIGHT;
    DrawTextW(dc, text, -1, &textRect, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// Installed on the list view, because a header sends its NM_CUSTOMDRAW to its parent. data holds
// the App pointer, so the App must outlive the list. In light mode every message falls through to
// default handling.
LRESULT CALLBACK darkHeaderProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    App& app = *reinterpret_cast<App*>(data);
    if (msg == WM_NOTIFY && app.theme.dark) {
        auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
        if (draw->hdr.code == NM_CUSTOMDRAW && draw->hdr.hwndFrom == ListView_GetHeader(list)) {
            if (draw->dwDrawStage == CDDS_PREPAINT) {
                RECT client;
                GetClientRect(draw->hdr.hwndFrom, &client);
                // Fills the whole header client area, including the space after the last column,
                // then asks for one notification per item.
                fill(draw->hdc, client, ThemeColour(app, kColourEditBack));
                return CDRF_NOTIFYITEMDRAW;
            }
            if (draw->dwDrawStage == CDDS_ITEMPREPAINT) {
                drawDarkHeaderItem(app, *draw);
                return CDRF_SKIPDEFAULT;
            }
        }
    }
    // WM_NCDESTROY is the list's last message, so the subclass is removed here, before the default
    // handling runs.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(list, darkHeaderProc, id);
    return DefSubclassProc(list, msg, wParam, lParam);
}

}  // namespace

std::optional<uint32_t> ReadAppsUseLightTheme(const wchar_t* key) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD makes a missing value or a value of another type fail, and that failure
    // gives nullopt. The raw DWORD is returned as it is.
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The old brushes are freed before new ones are made. The brushes exist even before the window
// does; everything after the early return needs a window.
void ApplyTheme(App& app) {
    app.theme.dark = ResolveDarkTheme(app.settings.theme, ReadAppsUseLightTheme());
    ReleaseTheme(app);
    app.theme.windowBrush = CreateSolidBrush(ThemeColour(app, kColourWindow));
    app.theme.editBrush = CreateSolidBrush(ThemeColour(app, kColourEditBack));
    if (!app.window) return;

    setTitleBar(app.window, app.theme.dark);
    applyVisualStyles(app, std::nullopt);
    applyListColours(app, std::nullopt);

    // Control 109, the threshold trackbar, is invalidated on its own before the window-wide redraw
    // and gets a frame change afterwards.
    HWND trackbar = GetDlgItem(app.window, 109);
    if (trackbar) InvalidateRect(trackbar, nullptr, TRUE);
    RedrawWindow(app.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    if (trackbar)
        SetWindowPos(trackbar, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ApplyThemeToView(App& app, ViewId view) {
    // Only ApplyTheme creates windowBrush, so a null brush means it has not run yet. When it does
    // run, it styles every view made by then.
    if (!app.window || !app.theme.windowBrush) return;  // the theme itself is not applied yet
    applyVisualStyles(app, view);
    applyListColours(app, view);
}

COLORREF ThemeColour(const App& app, ThemeColourRole role) { return ref(PaletteFor(app.theme.dark).colour(role)); }

bool HandleThemeMessage(App& app, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            // The text colour is chosen by control id, and the background is always the window
            // colour. If the brush is missing, false is returned so the default handling takes
            // over.
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            SetTextColor(dc, ThemeColour(app, TextRoleForControl(id)));
            SetBkColor(dc, ThemeColour(app, kColourWindow));
            result = reinterpret_cast<LRESULT>(app.theme.windowBrush);
            return app.theme.windowBrush != nullptr;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, ThemeColour(app, kColourEditText));
            SetBkColor(dc, ThemeColour(app, kColourEditBack));
            result = reinterpret_cast<LRESULT>(app.theme.editBrush);
            return app.theme.editBrush != nullptr;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            const auto ids = OwnerButtonIds();
            // Only button-type owner-drawn items whose id is in OwnerButtonIds are drawn here. The
            // fill depends on the id and on whether the button is disabled.
            if (!item || item->CtlType != ODT_BUTTON ||
                std::find(ids.begin(), ids.end(), static_cast<int>(item->CtlID)) == ids.end())
                return false;
            DrawOwnerButton(*item,
                            ref(OwnerButtonFill(static_cast<int>(item->CtlID), (item->itemState & ODS_DISABLED) != 0)),
                            ThemeColour(app, kColourButtonFrame), Font(app, FontRole::Normal),
                            static_cast<int>(app.dpi));
            result = TRUE;
            return true;
        }
        case WM_ERASEBKGND: {
            if (!app.theme.windowBrush) return false;
            RECT client;
            GetClientRect(app.window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, app.theme.windowBrush);
            // A nonzero result tells the system the background has been erased.
            result = 1;
            return true;
        }
        case WM_SETTINGCHANGE: {
            const auto* area = reinterpret_cast<const wchar_t*>(lParam);
            // The theme is re-applied only when the theme setting is 0, the choice that follows
            // the system.
            if (area && std::wcscmp(area, L"ImmersiveColorSet") == 0 && app.settings.theme == 0) ApplyTheme(app);
            return false;  // the default handling still runs
        }
        default:
            return false;
    }
}

void ReleaseTheme(App& app) {
    if (app.theme.windowBrush) DeleteObject(app.theme.windowBrush);
    if (app.theme.editBrush) DeleteObject(app.theme.editBrush);
    // Both are set back to null, so a second call frees nothing twice, and ApplyThemeToView's
    // guard sees that no theme is applied.
    app.theme.windowBrush = nullptr;
    app.theme.editBrush = nullptr;
}

void SubclassListForDarkHeader(App& app, HWND list) {
    // The same id is used for every list. Calling this again on a list that already has the
    // subclass only replaces its App pointer; it does not add a second layer.
    SetWindowSubclass(list, darkHeaderProc, kDarkHeaderSubclassId, reinterpret_cast<DWORD_PTR>(&app));
}

}  // namespace imagotwin
