// The settings view (view 2): filled from and copied back into the model,
// its commands and the ignore list. The fill and copy rules are in
// settings_form.h.
//
//   FillSettingsLists(app);                       // the view is made; every language change
//   FillSettingsView(app); ShowView(app, ViewId::Settings);
//   OnSettingsCommand(app, 300, BN_CLICKED);      // "Back": copy, save, start view
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace imagotwin {

struct App;

// The drop-down lists' entries in the current language (when the view is made, every
// language change); keeps each list's selection.
void FillSettingsLists(App& app);
// Copies the model into the view (start view's "Settings" link).
void FillSettingsView(App& app);
// Copies the view into the model and saves it ("Back").
void CopySettingsView(App& app);
// Commands 300 to 330 and 500 to 502; true when handled.
bool OnSettingsCommand(App& app, int id, int notifyCode);
// Notifications of the ignore list 312 (Delete key, double-click).
bool OnSettingsNotify(App& app, const NMHDR& header, LRESULT& result);
// A dropped folder for the ignore list: the same rules as a search folder.
bool AddIgnoredFolder(App& app, const std::wstring& path);

}  // namespace imagotwin
