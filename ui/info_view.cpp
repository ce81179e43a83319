#include "ui/info_view.h"

#include "ui/app.h"

namespace imagotwin {

// Placeholder until the information view's behaviour arrives.
void FillInfoView(App&) {}
bool OnInfoCommand(App&, int, int) { return false; }
void PaintInfoView(App&, HDC) {}
std::wstring ProgramVersionText() { return L"1.0.0.0"; }

}  // namespace imagotwin
