#include "ui/theme.h"

#include "ui/app.h"

namespace imagotwin {

// Placeholder until the palettes arrive: the system colours, nothing drawn.
void ApplyTheme(App&) {}
COLORREF ThemeColour(const App&, ThemeColourRole) { return GetSysColor(COLOR_WINDOW); }
bool HandleThemeMessage(App&, UINT, WPARAM, LPARAM, LRESULT&) { return false; }
void ReleaseTheme(App&) {}

}  // namespace imagotwin
