// The theme on a window: pixels of a heading, a label and an owner-drawn
// button painted in both palettes, and the live switch under "Windows (system)".
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

#include "ui/settings_win.h"
#include "ui/drop_target.h"
#include "ui/theme.h"
#include "views_window.h"

namespace imagotwin {
namespace {

using test::ViewsWindow;

// A control painted by itself (WM_PRINTCLIENT) into a 32-bit bitmap.
class Capture {
public:
    // Width and height come from right and bottom alone because a client rectangle always starts
    // at 0,0; a control with an empty client area gives a 0×0 capture, for which contains() finds
    // nothing.
    explicit Capture(HWND control) {
        RECT r;
        GetClientRect(control, &r);
        width_ = r.right;
        height_ = r.bottom;
        BITMAPINFO info{};
        // The negative height makes the DIB top-down, so row 0 is the top of the control; with 32
        // bits per pixel the rows have no padding, which is what lets at() index bits_ as y *
        // width_ + x.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        // The bitmap must be selected into the DC for the control's painting to land in bits_; the
        // previous object is kept so the destructor can put it back.
        old_ = SelectObject(dc_, bitmap_);
        // PRF_ERASEBKGND makes the control paint its background too, which the corner and frame
        // pixel checks below rely on.
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT | PRF_ERASEBKGND);
        // GDI may batch drawing calls, so they are flushed before bits_ is read directly.
        GdiFlush();
    }
    ~Capture() {
        // The bitmap is deselected before DeleteObject because a bitmap still selected into a DC
        // is not deleted.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A 32-bit BI_RGB pixel holds 0x00RRGGBB, so the shifts by 16, 8 and 0 give red, green and
    // blue; x and y are not checked and must lie inside the capture.
    Rgb at(int x, int y) const {
        const uint32_t p = bits_[y * width_ + x];
        return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
    }
    // Scans row by row and returns at the first pixel that matches exactly.
    bool contains(Rgb colour) const {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y) == colour) return true;
        return false;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Formats a colour for failure messages, e.g. {52, 64, 82} as "(52, 64, 82)".
std::string show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class ThemeTest : public ::testing::Test {
protected:
    // Deletes the registry value after every test, so a value set by one test does not decide the
    // theme of a later one.
    void TearDown() override { setAppsUseLightTheme(std::nullopt); }

    // The Windows app theme value, or none.
    static void setAppsUseLightTheme(std::optional<DWORD> value) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr))
            return;
        // Writes 4 bytes as a REG_DWORD; an empty optional deletes the value instead. A key that
        // cannot be opened is skipped without an error.
        if (value) RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), 4);
        else RegDeleteValueW(key, L"AppsUseLightTheme");
        RegCloseKey(key);
    }
    static void immersiveColorSetChanged(const ViewsWindow& w) {
        // SendMessageW is synchronous, so w.app.theme has been updated when this returns.
        SendMessageW(w.app.window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    }
};

TEST_F(ThemeTest, StaticsAndOwnerDrawnButtonInBothPalettes) {
    ViewsWindow w;
    w.command(112);
    for (int setting : {1, 2}) {
        SCOPED_TRACE(setting == 2 ? "dark" : "light");
        // The trace names 1 as light and 2 as dark; ApplyTheme must run after the setting changes
        // for the window to repaint in the new palette.
        w.app.settings.theme = setting;
        ApplyTheme(w.app);
        const ThemePalette& palette = PaletteFor(setting == 2);
        const Rgb window = palette.colour(kColourWindow);

        for (const auto& [id, role] : {std::pair{301, kColourAccent}, std::pair{325, kColourText},
                                       std::pair{300, kColourLink}}) {
            Capture c(w.control(id));
            // The bottom-right pixel lies outside the text, so it must show the palette's window
            // background.
            EXPECT_EQ(c.at(c.width() - 1, c.height() - 1), window) << id << ": " << show(c.at(c.width() - 1, c.height() - 1));
            // Text may be antialiased, so the test only asks that at least one pixel exactly
            // matches the role's colour.
            EXPECT_TRUE(c.contains(palette.colour(role))) << id << " has no pixel of its text colour";
        }

        // The button is captured enabled and then disabled, so that both drawing paths are
        // checked.
        EnableWindow(w.control(310), TRUE);
        {
            Capture c(w.control(310));
            const Rgb frame = palette.colour(kColourButtonFrame);
            EXPECT_EQ(c.at(0, 0), frame) << show(c.at(0, 0));
            // Pixels (0,0) and (1,1) both being the frame colour mean the frame is at least two
            // pixels thick.
            EXPECT_EQ(c.at(1, 1), frame) << show(c.at(1, 1));
            EXPECT_EQ(c.at(c.width() - 2, c.height() - 2), frame);
            // The pixel just inside the frame at mid height has a fixed colour, not a palette
            // colour, so it is the same in both palettes.
            EXPECT_EQ(c.at(2, c.height() / 2), (Rgb{124, 252, 0})) << show(c.at(2, c.height() / 2));
            EXPECT_TRUE(c.contains(Rgb{0, 0, 0})) << "no black text";
        }
        EnableWindow(w.control(310), FALSE);
        {
            Capture c(w.control(310));
            EXPECT_EQ(c.at(2, c.height() / 2), (Rgb{120, 120, 120})) << show(c.at(2, c.height() / 2));
        }
    }
}

TEST_F(ThemeTest, WindowsSettingFollowsTheAppThemeLive) {
    // The value is deleted before the window is created, so theme 0 starts without a registry
    // answer, and that counts as light.
    setAppsUseLightTheme(std::nullopt);
    ViewsWindow w;  // theme 0, "Windows (system)"
    EXPECT_FALSE(w.app.theme.dark) << "no registry value: light";

    setAppsUseLightTheme(0);
    immersiveColorSetChanged(w);
    EXPECT_TRUE(w.app.theme.dark);
    EnsureView(w.app, ViewId::Settings);  // made now, or when the window was idle: dark either way
    // The view is built after the switch to dark, so its list background must be in the dark
    // colour.
    EXPECT_EQ(ListView_GetBkColor(w.control(312)), RGB(52, 64, 82));

    // Other setting changes are not a theme change.
    setAppsUseLightTheme(1);
    // Even though the registry now says light, a change notice for any other setting must not
    // re-read the theme.
    SendMessageW(w.app.window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    EXPECT_TRUE(w.app.theme.dark);
    immersiveColorSetChanged(w);
    EXPECT_FALSE(w.app.theme.dark);

    // Under an explicit choice Windows' theme does not matter.
    w.app.settings.theme = 1;
    ApplyTheme(w.app);
    setAppsUseLightTheme(0);
    immersiveColorSetChanged(w);
    EXPECT_FALSE(w.app.theme.dark);
}

TEST_F(ThemeTest, DarkListHeadersInCompatibilityMode) {
    AppSettings dark;
    dark.theme = 2;
    // The --legacy-drop argument turns on the compatibility mode that both asserts below depend
    // on.
    ViewsWindow w(dark, {L"--legacy-drop"});
    ASSERT_TRUE(w.app.drop.compatibility);
    ASSERT_TRUE(w.app.theme.dark);
    w.command(112);

    HWND header = ListView_GetHeader(w.control(312));
    RECT item;
    ASSERT_TRUE(Header_GetItemRect(header, 0, &item));
    Capture c(header);
    // The middle row of the first header item is sampled: two pixels in from its left edge for the
    // fill, and its last column for the divider.
    const int middle = (item.top + item.bottom) / 2;
    EXPECT_EQ(c.at(item.left + 2, middle), (Rgb{52, 64, 82})) << show(c.at(item.left + 2, middle));
    EXPECT_EQ(c.at(item.right - 1, middle), (Rgb{90, 104, 126})) << show(c.at(item.right - 1, middle));
    EXPECT_TRUE(c.contains(Rgb{255, 255, 255})) << "no white header text";
}

}  // namespace
}  // namespace imagotwin
