// The settings view on the real window: reads and writes its controls and
// runs its commands. The rules live in settings_form.h.
#include "ui/settings_view.h"

#include "cache/feature_cache.h"
#include "ui/app.h"
#include "ui/dialogs.h"
#include "ui/folder_paths.h"
#include "ui/language_win.h"
#include "ui/settings_form.h"
#include "ui/start_view.h"
#include "ui/theme.h"
#include "ui/update_hook.h"

namespace imagotwin {

namespace {

constexpr int kIgnoreListId = 312;

HWND control(const App& app, int id) { return GetDlgItem(app.window, id); }

bool checked(const App& app, int id) { return SendMessageW(control(app, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void setChecked(const App& app, int id, bool on) {
    SendMessageW(control(app, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

int selection(const App& app, int id) { return static_cast<int>(SendMessageW(control(app, id), CB_GETCURSEL, 0, 0)); }
void select(const App& app, int id, int index) { SendMessageW(control(app, id), CB_SETCURSEL, index, 0); }

std::wstring text(const App& app, int id) {
    HWND h = control(app, id);
    // Length plus one leaves room for the terminator GetWindowTextW writes; the result is then cut
    // to the count it copied, so "40" gives a 3-unit buffer resized to 2.
    std::wstring s(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), static_cast<int>(s.size()))));
    return s;
}

SettingsForm readForm(const App& app) {
    SettingsForm f;
    // CB_GETCURSEL gives -1 for a list with nothing selected, which CopySettingsForm reads as
    // "keep the model's value".
    f.methodIndex = selection(app, kMethodListId);
    f.themeIndex = selection(app, kThemeListId);
    f.languageIndex = selection(app, kLanguageListId);
    f.sizeIndex = selection(app, kSizeListId);
    f.updateModeIndex = selection(app, kUpdateModeListId);
    f.thumbW = text(app, 305);
    f.thumbH = text(app, 307);
    f.rotations = checked(app, 317);
    f.mirror = checked(app, 324);
    f.cache = checked(app, 309);
    f.includeFlat = checked(app, 327);
    f.sameName = checked(app, 319);
    f.sameExt = checked(app, 320);
    f.sameDims = checked(app, 321);
    f.sameOri = checked(app, 322);
    f.sameAsp = checked(app, 323);
    return f;
}

void writeForm(const App& app, const SettingsForm& f) {
    select(app, kMethodListId, f.methodIndex);
    select(app, kThemeListId, f.themeIndex);
    select(app, kLanguageListId, f.languageIndex);
    select(app, kSizeListId, f.sizeIndex);
    select(app, kUpdateModeListId, f.updateModeIndex);
    SetWindowTextW(control(app, 305), f.thumbW.c_str());
    SetWindowTextW(control(app, 307), f.thumbH.c_str());
    setChecked(app, 317, f.rotations);
    setChecked(app, 324, f.mirror);
    setChecked(app, 309, f.cache);
    setChecked(app, 327, f.includeFlat);
    setChecked(app, 319, f.sameName);
    setChecked(app, 320, f.sameExt);
    setChecked(app, 321, f.sameDims);
    setChecked(app, 322, f.sameOri);
    setChecked(app, 323, f.sameAsp);
}

void rebuildIgnoreList(const App& app) {
    HWND list = control(app, kIgnoreListId);
    // Returns early when the list control does not exist.
    if (!list) return;
    ListView_DeleteAllItems(list);
    for (const std::wstring& folder : app.settings.ignore) InsertFolderRow(list, folder);
}

void removeSelectedIgnored(App& app) {
    HWND list = control(app, kIgnoreListId);
    // Walks from the last row so that deleting row i does not shift the rows still to visit. Row i
    // is taken to be settings.ignore[i], and the size check keeps the erase in range.
    for (int i = ListView_GetItemCount(list) - 1; i >= 0; --i) {
        if (!(ListView_GetItemState(list, i, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        ListView_DeleteItem(list, i);
        if (static_cast<size_t>(i) < app.settings.ignore.size())
            app.settings.ignore.erase(app.settings.ignore.begin() + i);
    }
    SaveAppSettings(app);
}

void addIgnoredByBrowser(App& app) {
    // Unlike AddIgnoredFolder, this path does not check for a folder that is already listed.
    std::optional<std::wstring> folder = Dialogs().browseFolder(app.window, UiText(90));
    if (!folder) return;
    app.settings.ignore.push_back(*folder);
    InsertFolderRow(control(app, kIgnoreListId), *folder);
    SaveAppSettings(app);
}

std::wstring systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The system allocates the buffer, LocalFree releases it, and a code with no message becomes
    // "Error N"; the loop below trims the trailing CR and LF.
    std::wstring message = n && buffer ? std::wstring(buffer, n) : L"Error " + std::to_wstring(error);
    if (buffer) LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message;
}

// A cache file that cannot be deleted (opened elsewhere, no permission) is
// reported with the system's reason instead of claiming it was cleared.
void clearCache(App& app) {
    const std::wstring path = defaultCachePath().wstring();
    if (!DeleteFileW(path.c_str())) {
        const DWORD error = GetLastError();
        // A file or folder that is not there counts as already cleared and is reported as success.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            Dialogs().messageBox(app.window, path + L"\n\n" + systemMessage(error), UiText(0), MB_ICONERROR);
            return;
        }
    }
    Dialogs().messageBox(app.window, UiText(91), UiText(0), MB_ICONINFORMATION);
}

}  // namespace

void FillSettingsLists(App& app) {
    for (int id : kSettingsListIds) {
        HWND list = control(app, id);
        if (!list) continue;
        // Rebuilding the entries (after a language change, for example) keeps each list's
        // selection; a list with none gets 0, and the language list always gets the current
        // language.
        int selected = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
        if (selected < 0) selected = 0;
        if (id == kLanguageListId) selected = currentUiLanguage();
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const UiString& entry : SettingsListEntries(id))
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        SendMessageW(list, CB_SETCURSEL, selected, 0);
    }
    if (HWND times = control(app, 306)) SetWindowTextW(times, L"x");
}

void FillSettingsView(App& app) {
    // The view is built first so that writeForm finds its controls.
    EnsureView(app, ViewId::Settings);
    writeForm(app, SettingsFormFromModel(app.settings, currentUiLanguage()));
    rebuildIgnoreList(app);
}

void CopySettingsView(App& app) {
    CopySettingsForm(readForm(app), app.settings);
    SaveAppSettings(app);
}

// Returns true when the id belongs to this view, so the caller stops there; false passes the
// command on.
bool OnSettingsCommand(App& app, int id, int notifyCode) {
    const bool clicked = notifyCode == BN_CLICKED;  // also STN_CLICKED of the links
    const bool selectionChanged = notifyCode == CBN_SELCHANGE;
    switch (id) {
        case 300:
            if (!clicked) return false;
            // The form is copied and saved before leaving, so the update check below sees the new
            // update mode.
            CopySettingsView(app);
            ShowView(app, ViewId::Start);
            StartupUpdateCheck(app.window, app.settings);
            return true;
        case 310:
            if (clicked) clearCache(app);
            return true;
        case 313:
            if (clicked) addIgnoredByBrowser(app);
            return true;
        case 314:
            if (clicked) removeSelectedIgnored(app);
            return true;
        case 317:
        case 324: {
            if (!clicked) return true;
            // Both boxes are read after the click has already toggled one, then coupled and
            // written back together.
            bool rotations = checked(app, 317), mirror = checked(app, 324);
            CoupleRotationMirror(id, rotations, mirror);
            setChecked(app, 317, rotations);
            setChecked(app, 324, mirror);
            return true;
        }
        case kThemeListId: {
            const int index = selection(app, id);
            // Only a real selection change within 0 to 2 counts; it is saved and applied at once
            // instead of waiting for "Back".
            if (!selectionChanged || index < kThemeRange.lo || index > kThemeRange.hi) return true;
            app.settings.theme = index;
            SaveAppSettings(app);
            ApplyTheme(app);
            return true;
        }
        case kLanguageListId:
            if (selectionChanged) ChangeLanguage(selection(app, id), app.window);
            return true;
        case 330:
            if (clicked) ShowView(app, ViewId::Info);
            return true;
        case kUpdateModeListId: {
            const int index = selection(app, id);
            if (!selectionChanged || index < kUpdateModeRange.lo || index > kUpdateModeRange.hi) return true;
            app.settings.updateMode = index;
            SaveAppSettings(app);
            return true;
        }
        case 502:
            if (clicked) CheckForUpdatesNow(app.window, app.settings);
            return true;
        default:
            return false;
    }
}

bool OnSettingsNotify(App& app, const NMHDR& header, LRESULT& result) {
    // Handles only the ignore list: Delete removes the selected rows and a double click opens the
    // folder under the cursor.
    if (header.idFrom != kIgnoreListId) return false;
    if (header.code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE) {
        removeSelectedIgnored(app);
        result = 0;
        return true;
    }
    if (header.code == NM_DBLCLK) {
        OpenFolderRow(header.hwndFrom, reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
        result = 0;
        return true;
    }
    return false;
}

bool AddIgnoredFolder(App& app, const std::wstring& path) {
    const std::optional<std::wstring> folder = ResolveFolderToAdd(path);
    // Returns false when the path resolves to nothing, to an empty string or to a folder already
    // listed (compared by sameFolderPath), and true once it is added and saved.
    if (!folder || folder->empty()) return false;
    for (const std::wstring& listed : app.settings.ignore)
        if (sameFolderPath(listed, *folder)) return false;
    app.settings.ignore.push_back(*folder);
    InsertFolderRow(control(app, kIgnoreListId), *folder);
    SaveAppSettings(app);
    return true;
}

}  // namespace imagotwin
