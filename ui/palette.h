// The two colour palettes of the window and the theme decisions that need no
// window: which palette a theme setting selects, which colour a control's text
// takes, the fill of an owner-drawn button and the visual-style names per
// control. theme.h applies them to the real window.
//
//   const ThemePalette& p = PaletteFor(ResolveDarkTheme(settings.theme, appsUseLightTheme));
//   Rgb text = p.colour(TextRoleForControl(105));      // the accent green
//   Rgb fill = OwnerButtonFill(113, /*disabled*/ false);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace imagotwin {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Palette roles 1 to 12; role 0 is the dark flag.
enum ThemeColourRole : int {
    kColourWindow = 1,        // erase brush, static and button backgrounds
    kColourText = 2,          // normal static text
    kColourAccent = 3,        // headings 105, 301, 401
    kColourButtonFrame = 4,   // frames of owner-drawn buttons
    kColourResultsBack = 5,
    kColourResultsText = 6,
    kColourBandA = 7,         // odd group numbers
    kColourBandB = 8,         // even group numbers
    kColourReference = 9,     // reference image text
    kColourEditBack = 10,     // edits, list boxes, folder lists, dark list headers
    kColourEditText = 11,
    kColourLink = 12,
};
inline constexpr int kPaletteSize = 13;

struct ThemePalette {
    bool dark = false;
    std::array<Rgb, kPaletteSize> colours{};  // [0] unused: the dark flag is `dark`
    Rgb colour(ThemeColourRole role) const { return colours[static_cast<size_t>(role)]; }
};

const ThemePalette& LightPalette();
const ThemePalette& DarkPalette();
inline const ThemePalette& PaletteFor(bool dark) { return dark ? DarkPalette() : LightPalette(); }

// The theme setting (0 follow Windows, 1 light, 2 dark) with the Windows
// value "AppsUseLightTheme" (nothing when it cannot be read): dark for
// setting 2, and for setting 0 exactly when the value reads 0. Any other
// setting is light.
bool ResolveDarkTheme(int themeSetting, std::optional<uint32_t> appsUseLightTheme);

// The palette colour of a static's or button's text: the link colour for the
// link controls of the view tables, the accent for the headings 105, 301 and
// 401, the normal text colour for the rest.
ThemeColourRole TextRoleForControl(int id);

// The owner-drawn buttons and their fill, the same in both themes: grey when
// disabled, orange for the results view's "Back", green otherwise.
std::span<const int> OwnerButtonIds();
Rgb OwnerButtonFill(int id, bool disabled);

// Colours of the dark list headers that the palette does not hold.
inline constexpr Rgb kHeaderSelectedFill{66, 80, 102};
inline constexpr Rgb kHeaderDivider{90, 104, 126};
inline constexpr Rgb kHeaderChevron{235, 235, 235};

// SetWindowTheme names per group of controls. nullptr stands for "no name"
// (the default style); an empty string turns visual styles off.
struct VisualStyleGroup {
    std::span<const int> ids;
    bool headers;  // the headers of these list views rather than the lists
    const wchar_t* darkApp;
    const wchar_t* darkIdList;
    const wchar_t* lightApp;
};
std::span<const VisualStyleGroup> VisualStyleGroups();

// The folder lists (103, 312) and the results list (203) with their colours.
struct ListColours {
    int id;
    ThemeColourRole back;
    ThemeColourRole text;
};
std::span<const ListColours> ThemedListColours();

}  // namespace imagotwin
