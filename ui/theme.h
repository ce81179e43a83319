// The light and dark appearance: the palette in use, its two brushes, and the
// window messages the theme answers (colours, owner-drawn buttons, erasing,
// live switching). The palettes and per-control decisions are in palette.h.
//
//   ApplyTheme(app);                                    // creation, theme choice
//   LRESULT r;
//   if (HandleThemeMessage(app, msg, wParam, lParam, r)) return r;   // window procedure
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "ui/palette.h"
#include "ui/view_table.h"

namespace imagotwin {

struct App;

struct ThemeState {
    bool dark = false;
    HBRUSH windowBrush = nullptr;  // colour 1, window background
    HBRUSH editBrush = nullptr;    // colour 10, edit and list backgrounds
};

// Resolves light or dark from app.settings.theme and applies it to the frame,
// the controls and the brushes; at creation, after a theme choice and on a
// system colour change under "Windows (system)".
void ApplyTheme(App& app);
// The visual styles and list colours of the theme in use for the controls of
// one view, when that view is made after the theme was applied.
void ApplyThemeToView(App& app, ViewId view);
COLORREF ThemeColour(const App& app, ThemeColourRole role);
// WM_CTLCOLOR*, WM_DRAWITEM of the owner-drawn buttons, WM_ERASEBKGND and
// WM_SETTINGCHANGE. Returns true and sets `result` when it handled `msg`.
bool HandleThemeMessage(App& app, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Frees the brushes (window destruction).
void ReleaseTheme(App& app);
// Paints the headers of `list` dark while the dark palette is in use (the
// compatibility drag-and-drop set-up subclasses the three list views).
void SubclassListForDarkHeader(App& app, HWND list);

// "AppsUseLightTheme" under HKEY_CURRENT_USER\<key>, or nothing when it
// cannot be read as a DWORD.
inline constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
std::optional<uint32_t> ReadAppsUseLightTheme(const wchar_t* key = kPersonalizeKey);

}  // namespace imagotwin
