// The information view (view 3): product name, version, notice line, the
// maker's links and the logo.
//
//   FillInfoView(app);                    // the view is made; every language change
//   case WM_PAINT: PaintInfoView(app, dc); // the logo, while view 3 is shown
#pragma once

#include <windows.h>

#include <string>

namespace imagotwin {

struct App;

// The version and notice texts in the current language (when the view is made, every
// language change).
void FillInfoView(App& app);
// Commands 400, 406 and 407; true when handled.
bool OnInfoCommand(App& app, int id, int notifyCode);
// WM_PAINT while view 3 is shown: the logo beside control 402.
void PaintInfoView(App& app, HDC dc);
// "%u.%u.%u.%u" from the executable's version resource, or "1.0.0.0".
std::wstring ProgramVersionText();

}  // namespace imagotwin
