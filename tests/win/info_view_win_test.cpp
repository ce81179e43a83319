// The information view on a window: the version from the executable's
// version resource (this test carries one), the notice line with the
// current year, and the logo painted beside its box.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "ui/info_view.h"
#include "ui/messages.h"
#include "ui/settings_win.h"
#include "views_window.h"

namespace imagotwin {
namespace {

using test::ViewsWindow;

TEST(InfoView, VersionFromTheResourceAndNoticeWithTheYear) {
    ViewsWindow w;
    w.command(112);
    w.command(330);  // settings, then "Information"
    EXPECT_EQ(ProgramVersionText(), L"3.14.15.926");
    EXPECT_EQ(w.text(404), L"Version: 3.14.15.926");
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_NE(w.text(405).find(std::to_wstring(now.wYear)), std::wstring::npos) << w.text(405);

    setCurrentUiLanguage(11);  // Japanese
    SendMessageW(w.app.window, kLanguageChangedMessage, 0, 0);
    EXPECT_EQ(w.text(404), L"バージョン: 3.14.15.926");
}

// A 64 x 64 logo, premultiplied: the left half opaque red, the right half
// fully transparent.
HBITMAP halfRedLogo() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HBITMAP logo = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) bits[y * 64 + x] = x < 32 ? 0xFFFF0000u : 0u;
    return logo;
}

TEST(InfoView, LogoIsBlendedThreeHundredPixelsLeftOfItsBox) {
    ViewsWindow w;
    ASSERT_EQ(w.app.logo, nullptr) << "the test program carries no logo";
    w.app.logo = halfRedLogo();  // freed with the program's logo
    w.app.logoSize = {64, 64};
    SendMessageW(w.app.window, WM_SIZE, SIZE_RESTORED, 0);  // box 402 is laid out only with a logo
    ShowView(w.app, ViewId::Info);
    RECT box;
    GetWindowRect(w.control(402), &box);
    MapWindowPoints(HWND_DESKTOP, w.app.window, reinterpret_cast<POINT*>(&box), 2);
    ASSERT_EQ(box.right - box.left, 128);

    RECT client;
    GetClientRect(w.app.window, &client);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    for (int i = 0; i < client.right * client.bottom; ++i) bits[i] = 0x000000FFu;  // blue
    PaintInfoView(w.app, dc);
    GdiFlush();
    auto pixel = [&](int x, int y) { return bits[y * client.right + x] & 0xFFFFFFu; };
    const int left = box.left - 300;
    EXPECT_EQ(pixel(left + 10, box.top + 10), 0xFF0000u) << "opaque half, scaled to the box";
    EXPECT_EQ(pixel(left + 60, box.top + 120), 0xFF0000u);
    EXPECT_EQ(pixel(left + 100, box.top + 10), 0x0000FFu) << "transparent half";
    EXPECT_EQ(pixel(box.left + 10, box.top + 10), 0x0000FFu) << "nothing inside the box itself";
    EXPECT_EQ(pixel(left - 2, box.top + 10), 0x0000FFu);

    // Another view shows no logo.
    for (int i = 0; i < client.right * client.bottom; ++i) bits[i] = 0x000000FFu;
    ShowView(w.app, ViewId::Settings);
    PaintInfoView(w.app, dc);
    GdiFlush();
    EXPECT_EQ(pixel(left + 10, box.top + 10), 0x0000FFu);

    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

}  // namespace
}  // namespace imagotwin
