#include "ui/settings_view.h"

#include "ui/app.h"

namespace imagotwin {

// Placeholder until the settings view's behaviour arrives.
void FillSettingsLists(App&) {}
void FillSettingsView(App&) {}
void CopySettingsView(App&) {}
bool OnSettingsCommand(App&, int, int) { return false; }
bool OnSettingsNotify(App&, const NMHDR&, LRESULT&) { return false; }
bool AddIgnoredFolder(App&, const std::wstring&) { return false; }

}  // namespace imagotwin
