// The information view on the real window: texts, links and the logo.
#include "ui/info_view.h"

#include <shellapi.h>

#include <vector>

#include "ui/app.h"

namespace imagotwin {

namespace {

constexpr int kVersionId = 404;
constexpr int kNoticeId = 405;
constexpr int kLogoBoxId = 402;
constexpr int kLogoShift = 300;  // the logo sits this far left of its box

// The buffer starts at MAX_PATH and doubles while the result fills it, which means the path was
// cut, for example from 260 to 520 units. A result of 0 gives an empty string.
std::wstring moduleFileName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);  // long paths
    }
}

void open(const App& app, const std::wstring& target) {
    ShellExecuteW(app.window, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

std::wstring ProgramVersionText() {
    const std::wstring file = moduleFileName();
    DWORD handle = 0;
    const DWORD size = file.empty() ? 0 : GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size > 0) {
        std::vector<unsigned char> data(size);
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        // The root query "\\" yields the fixed info block, which is used only when it is present
        // and at least as large as VS_FIXEDFILEINFO.
        if (GetFileVersionInfoW(file.c_str(), 0, size, data.data()) &&
            VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
                   L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
                   std::to_wstring(LOWORD(info->dwFileVersionLS));
        }
    }
    // Used when the executable has no version resource or it cannot be read.
    return L"1.0.0.0";
}

// Message 116 is formatted with the version string and message 117 with the current local year; a
// missing control is skipped.
void FillInfoView(App& app) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (HWND version = GetDlgItem(app.window, kVersionId))
        SetWindowTextW(version, FormatUiText(116, ProgramVersionText()).c_str());
    if (HWND notice = GetDlgItem(app.window, kNoticeId))
        SetWindowTextW(notice, FormatUiText(117, static_cast<int>(now.wYear)).c_str());
}

bool OnInfoCommand(App& app, int id, int notifyCode) {
    // Only clicks on the static link controls count, so other notifications fall through to the
    // caller's handling.
    if (notifyCode != STN_CLICKED) return false;
    switch (id) {
        case 400:
            ShowView(app, ViewId::Settings);
            return true;
        case 406:
            open(app, UiText(118));
            return true;
        case 407:
            // Text 119 is turned into a mailto link, so the shell opens a new mail.
            open(app, std::wstring(L"mailto:") + UiText(119));
            return true;
        default:
            return false;
    }
}

void PaintInfoView(App& app, HDC dc) {
    HWND box = GetDlgItem(app.window, kLogoBoxId);
    // Paints nothing outside the information view, without a loaded logo, or when the box control
    // is missing.
    if (app.view != ViewId::Info || !app.logo || !box) return;
    RECT r;
    GetWindowRect(box, &r);
    // The box's screen rectangle is turned into client coordinates of the main window, which the
    // paint DC draws in.
    MapWindowPoints(HWND_DESKTOP, app.window, reinterpret_cast<POINT*>(&r), 2);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, app.logo);
    // Per-pixel alpha at full constant opacity, which expects app.logo to be a 32-bit bitmap with
    // premultiplied alpha.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The whole logo bitmap is stretched into a rectangle the size of the box, moved left by the
    // DPI-scaled shift.
    AlphaBlend(dc, r.left - Scale(app, kLogoShift), r.top, r.right - r.left, r.bottom - r.top, source, 0, 0,
               app.logoSize.cx, app.logoSize.cy, blend);
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace imagotwin
