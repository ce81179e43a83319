// The light and dark appearance: the palette in use, its two brushes, and the
// window messages the theme answers (colours, owner-drawn buttons, erasing,
// live switching).
#pragma once

#include <windows.h>

namespace imagotwin {

struct App;

struct ThemeState {
    bool dark = false;
    HBRUSH windowBrush = nullptr;  // colour 1, window background
    HBRUSH editBrush = nullptr;    // colour 10, edit and list backgrounds
};

// Palette roles 1 to 12 (0 is the dark flag, ThemeState::dark).
enum ThemeColourRole : int {
    kColourWindow = 1,
    kColourText = 2,
    kColourAccent = 3,
    kColourButtonFrame = 4,
    kColourResultsBack = 5,
    kColourResultsText = 6,
    kColourBandA = 7,
    kColourBandB = 8,
    kColourReference = 9,
    kColourEditBack = 10,
    kColourEditText = 11,
    kColourLink = 12,
};

// Resolves light or dark from app.settings.theme and applies it to the frame,
// the controls and the brushes; at creation, after a theme choice and on a
// system colour change under "Windows (system)".
void ApplyTheme(App& app);
COLORREF ThemeColour(const App& app, ThemeColourRole role);
// WM_CTLCOLOR*, WM_DRAWITEM of the owner-drawn buttons, WM_ERASEBKGND and
// WM_SETTINGCHANGE. Returns true and sets `result` when it handled `msg`.
bool HandleThemeMessage(App& app, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Frees the brushes (window destruction).
void ReleaseTheme(App& app);

}  // namespace imagotwin
