// The child controls of the four views, made from the view tables: fonts at
// the window's DPI, creation, relabelling, showing per view and layout. Link
// controls and owner-drawn buttons are kinds of the tables; the theme colours
// them, this file gives them their classes, styles, fonts and cursor.
//
//   CreateFonts(app);                    // at start-up, again on WM_DPICHANGED
//   CreateViewControls(app, ViewId::Settings);  // a view's controls, hidden, 10 x 10
//   RelabelControls(app);                // every control whose text is a string id
//   ShowViewControls(app, ViewId::Start);
//   LayoutControls(app, width, height);  // WM_SIZE
#pragma once

#include <windows.h>

#include <optional>

#include "ui/view_table.h"

namespace imagotwin {

struct App;

// The results list is virtual (owner data), a style it can only get at creation.
inline constexpr int kResultsListId = 203;
// The settings view's ignore list, a folder list like the start view's 103.
inline constexpr int kIgnoreListId = 312;
// Laid out only when the program has a logo to paint beside it.
inline constexpr int kLogoBoxId = 402;

// The six "Segoe UI" fonts at app.dpi, replacing (and deleting) earlier ones.
void CreateFonts(App& app);
void DestroyFonts(App& app);

// The window's DPI: GetDpiForWindow where the system has it, else the
// screen's logical DPI (Windows 7 and 8 are system-DPI aware only).
UINT WindowDpi(HWND window);
// The DPI new windows are created at, before there is one.
UINT SystemDpi();

// Creates the controls of `view`'s table, in table order (which is their Tab
// order), as hidden children of app.window at the origin with 10 x 10
// pixels, with their fonts. Link controls are made keyboard reachable: a Tab
// stop, Enter or Space runs their command like a click, and a focus rectangle
// around the text while they have the focus.
void CreateViewControls(App& app, ViewId view);
// Hands every control its table font again (after CreateFonts).
void ApplyControlFonts(App& app);
// Sets every existing control whose text is a plain string id in the current
// language; the second form only the controls of one view.
void RelabelControls(App& app);
void RelabelControls(App& app, ViewId view);
// Shows the controls of `view`, hides all others.
void ShowViewControls(App& app, ViewId view);
// Moves every existing control (or only those of view `only`) to its table
// rectangle for a client size in pixels.
void LayoutControls(App& app, int clientWidth, int clientHeight, std::optional<ViewId> only = std::nullopt);

HWND Control(const App& app, int id);
bool IsLinkControl(int id);

// An owner-drawn button in given colours: the fill, two nested one-pixel
// frames, the text centred in black (shifted one pixel while pressed) and a
// focus rectangle 4 pixels inside. The theme chooses the colours.
void DrawOwnerButton(const DRAWITEMSTRUCT& item, COLORREF fill, COLORREF frame, HFONT font, int dpi);

}  // namespace imagotwin
