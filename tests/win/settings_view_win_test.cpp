// The settings view on a window: filled from the model, edited as a user
// would, copied back with "Back" and read again from Settings.ini.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ui/messages.h"
#include "ui/settings_view.h"
#include "ui/settings_win.h"
#include "views_window.h"

namespace imagotwin {
namespace {

using test::ScratchFolder;
using test::ViewsWindow;

// Drives the settings view of a ViewsWindow through command ids, clicks and control messages, then
// checks the controls and what LoadSettings reads back from the settings file. Each test builds
// its own ViewsWindow, often from an AppSettings model, and most open the view with command 112
// before touching it. The fixture's static helpers read a combo box selection, a check box state
// and the second column of a list view, and select one list row. scratch_ supplies folders and
// files for a test, and ini_ holds the path from SettingsFilePath() that the tests reload after
// each change.
class SettingsViewTest : public ::testing::Test {
protected:

    // Returns the index CB_GETCURSEL reports for the combo box with this id, which is CB_ERR (-1)
    // when nothing is selected.
    static int selection(const ViewsWindow& w, int id) {
        return static_cast<int>(SendMessageW(w.control(id), CB_GETCURSEL, 0, 0));
    }
    // Only BST_CHECKED counts, so an indeterminate third state reads as unchecked.
    static bool checked(const ViewsWindow& w, int id) {
        return SendMessageW(w.control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    static std::vector<std::wstring> listPaths(const ViewsWindow& w, int id) {
        std::vector<std::wstring> out;
        HWND list = w.control(id);
        // Reads column 1, the second column, of every row in order; a text longer than 1023
        // characters comes back cut at the buffer size.
        for (int i = 0; i < ListView_GetItemCount(list); ++i) {
            wchar_t buffer[1024] = {};
            ListView_GetItemText(list, i, 1, buffer, 1024);
            out.push_back(buffer);
        }
        return out;
    }
    static void selectRow(const ViewsWindow& w, int id, int row) {
        // Item index -1 addresses every row, so the selection is cleared first and only the given
        // row ends up selected.
        ListView_SetItemState(w.control(id), -1, 0, LVIS_SELECTED);
        ListView_SetItemState(w.control(id), row, LVIS_SELECTED, LVIS_SELECTED);
    }

    ScratchFolder scratch_;
    const std::wstring ini_ = SettingsFilePath();
};

TEST_F(SettingsViewTest, FillEditAndBackRoundTripThroughSettingsIni) {
    const std::wstring kept = scratch_.makeFolder(L"Behalten");
    AppSettings model;
    model.algo = "mse";
    model.hashSize = 12;  // not offered: the list shows 16 x 16
    model.thumbW = 55;
    model.thumbH = 77;
    model.updateMode = 1;
    model.sameAsp = true;
    model.ignore = {kept};
    ViewsWindow w(model);

    w.command(112);  // the start view's "Settings" link fills and shows the view
    ASSERT_EQ(w.app.view, ViewId::Settings);
    EXPECT_TRUE(IsWindowVisible(w.control(312)));
    // The expected indices, texts and list rows all come from the model given to ViewsWindow: 55
    // and 77 as text, the single ignored folder as the only row.
    EXPECT_EQ(selection(w, 303), 7);
    EXPECT_EQ(selection(w, 316), 1);
    EXPECT_EQ(selection(w, 501), 1);
    EXPECT_EQ(w.text(305), L"55");
    EXPECT_EQ(w.text(307), L"77");
    EXPECT_FALSE(checked(w, 317));
    EXPECT_TRUE(checked(w, 323));
    EXPECT_EQ(listPaths(w, 312), std::vector<std::wstring>{kept});

    // Ticking mirroring ticks rotation; unticking rotation unticks mirroring.
    w.click(324);
    EXPECT_TRUE(checked(w, 317) && checked(w, 324));
    w.click(317);
    EXPECT_FALSE(checked(w, 317) || checked(w, 324));
    // Ticking 324 again leaves both boxes ticked, which is why the saved settings end with rot and
    // mirror both true.
    w.click(324);
    SendMessageW(w.control(303), CB_SETCURSEL, 2, 0);
    SendMessageW(w.control(316), CB_SETCURSEL, 3, 0);
    // Sizes outside the allowed range: after Back the file reloads 0 as 10 and 999 as 300.
    SetWindowTextW(w.control(305), L"0");
    SetWindowTextW(w.control(307), L"999");
    // These two clicks flip two further boxes; after Back the file holds cache false and sameName
    // true.
    w.click(309);
    w.click(319);

    // Command 300 writes the controls back to the settings file and returns to the start view;
    // fields the test never touched, such as updateMode 1, sameAsp and the ignore list, reload
    // unchanged.
    w.command(300);
    EXPECT_EQ(w.app.view, ViewId::Start);
    const AppSettings saved = LoadSettings(ini_);
    EXPECT_EQ(saved.algo, "vhash");
    EXPECT_EQ(saved.hashSize, 64);
    EXPECT_EQ(saved.thumbW, 10);
    EXPECT_EQ(saved.thumbH, 300);
    EXPECT_TRUE(saved.rot);
    EXPECT_TRUE(saved.mirror);
    EXPECT_FALSE(saved.cache);
    EXPECT_TRUE(saved.sameName);
    EXPECT_TRUE(saved.sameAsp);
    EXPECT_EQ(saved.updateMode, 1);
    EXPECT_EQ(saved.ignore, std::vector<std::wstring>{kept});
}

TEST_F(SettingsViewTest, ThemeAndUpdateModeTakeEffectAndAreSavedAtOnce) {
    ViewsWindow w;
    w.command(112);
    // Unlike the other controls, choices in 326 and 501 reach the file at once, with no Back
    // command in between.
    w.choose(326, 2);
    EXPECT_TRUE(w.app.theme.dark);
    EXPECT_EQ(LoadSettings(ini_).theme, 2);
    w.choose(326, 1);
    EXPECT_FALSE(w.app.theme.dark);
    w.choose(501, 2);
    EXPECT_EQ(LoadSettings(ini_).updateMode, 2);
    // Theme 1 still being there after the updateMode choice shows that the later write kept the
    // earlier one.
    EXPECT_EQ(LoadSettings(ini_).theme, 1);
}

TEST_F(SettingsViewTest, IgnoreListAddTwiceThenDeleteKeyAndRemove) {
    ViewsWindow w;
    w.command(112);
    const std::wstring folder = scratch_.makeFolder(L"Ignoriert");
    // The button adds what the browser returns, without a duplicate test.
    w.dialogs.folders = {folder, folder};
    w.command(313);
    w.command(313);
    w.command(313);  // cancelled: nothing added
    // browseTitles records each browser call, the cancelled third one included, so there are three
    // calls but only two rows.
    ASSERT_EQ(w.dialogs.browseTitles.size(), 3u);
    EXPECT_EQ(w.dialogs.browseTitles[0], UiText(90));
    EXPECT_EQ(listPaths(w, 312), (std::vector<std::wstring>{folder, folder}));
    // Each add is written to the file immediately, duplicates and all.
    EXPECT_EQ(LoadSettings(ini_).ignore, (std::vector<std::wstring>{folder, folder}));

    selectRow(w, 312, 0);
    NMLVKEYDOWN key{};
    key.hdr = {w.control(312), 312, static_cast<UINT>(LVN_KEYDOWN)};
    key.wVKey = VK_DELETE;
    // The list's LVN_KEYDOWN notification with VK_DELETE goes straight to the main window, as the
    // list view would send it; the selected row is removed and the file rewritten.
    SendMessageW(w.app.window, WM_NOTIFY, 312, reinterpret_cast<LPARAM>(&key));
    EXPECT_EQ(listPaths(w, 312), std::vector<std::wstring>{folder});
    EXPECT_EQ(LoadSettings(ini_).ignore.size(), 1u);

    selectRow(w, 312, 0);
    // Command 314 also removes the selected row, emptying the list view, the in-memory settings
    // and the file.
    w.command(314);
    EXPECT_TRUE(listPaths(w, 312).empty());
    EXPECT_TRUE(w.app.settings.ignore.empty());
    EXPECT_TRUE(LoadSettings(ini_).ignore.empty());
}

TEST_F(SettingsViewTest, ClearCacheDeletesTheFileOrSaysWhyItCannot) {
    const std::wstring cache = scratch_.makeFile(L"LocalAppData\\Duplora\\features.cache");
    ViewsWindow w;
    w.command(310);
    EXPECT_FALSE(std::filesystem::exists(cache));
    ASSERT_EQ(w.dialogs.boxes.size(), 1u);
    EXPECT_EQ(w.dialogs.boxes[0].text, UiText(91));
    EXPECT_EQ(w.dialogs.boxes[0].caption, UiText(0));
    EXPECT_EQ(w.dialogs.boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));

    // No file is no error: the cache is as clear as it can be.
    w.command(310);
    ASSERT_EQ(w.dialogs.boxes.size(), 2u);
    EXPECT_EQ(w.dialogs.boxes[1].text, UiText(91));

    // A file held open without delete sharing stays; the box says so.
    scratch_.makeFile(L"LocalAppData\\Duplora\\features.cache");
    // Share mode 0 denies delete access to any other opener, so the deletion in command 310 fails
    // while held is open; the handle is closed only after the command.
    HANDLE held = CreateFileW(cache.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    w.command(310);
    CloseHandle(held);
    EXPECT_TRUE(std::filesystem::exists(cache));
    ASSERT_EQ(w.dialogs.boxes.size(), 3u);
    EXPECT_EQ(w.dialogs.boxes[2].type, static_cast<UINT>(MB_ICONERROR));
    // rfind(cache, 0) == 0 holds only when the message starts with the cache path; the streamed
    // text shows the whole message on failure.
    EXPECT_EQ(w.dialogs.boxes[2].text.rfind(cache, 0), 0u) << w.dialogs.boxes[2].text;
}

TEST_F(SettingsViewTest, LanguageChangeRefillsTheListsKeepingTheirSelection) {
    AppSettings model;
    model.theme = 2;
    model.algo = "phash";
    ViewsWindow w(model);
    w.command(112);
    wchar_t entry[256] = {};
    SendMessageW(w.control(326), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, L"Dark");

    // What a choice in the language list leads to, without touching the registry.
    setCurrentUiLanguage(0);
    // kLanguageChangedMessage makes the window rebuild its texts in language 0; every list gets
    // new entries but must keep its former index.
    SendMessageW(w.app.window, kLanguageChangedMessage, 0, 0);
    SendMessageW(w.control(326), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, UiTextIn(0, 17));
    EXPECT_EQ(selection(w, 326), 2);
    // The model's algo "phash" shows as index 6 and stays there through the refill.
    EXPECT_EQ(selection(w, 303), 6);
    EXPECT_EQ(selection(w, 329), 0);
    // 329 has one entry per UI language and shows index 0, the language just set.
    EXPECT_EQ(SendMessageW(w.control(329), CB_GETCOUNT, 0, 0), kUiLanguageCount);
    EXPECT_EQ(w.text(306), L"x");
    EXPECT_EQ(w.text(325), UiTextIn(0, 92));
    wchar_t header[64] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = header;
    item.cchTextMax = 64;
    // Header item 1 is the column whose texts listPaths reads.
    Header_GetItem(ListView_GetHeader(w.control(312)), 1, &item);
    EXPECT_STREQ(header, UiTextIn(0, 40));
}

TEST_F(SettingsViewTest, InformationLinkAndBack) {
    ViewsWindow w;
    w.command(112);
    // 330 switches to the info view and hides the settings list; 400 returns to the settings view,
    // not to the start view.
    w.command(330);
    EXPECT_EQ(w.app.view, ViewId::Info);
    EXPECT_TRUE(IsWindowVisible(w.control(404)));
    EXPECT_FALSE(IsWindowVisible(w.control(312)));
    w.command(400);
    EXPECT_EQ(w.app.view, ViewId::Settings);
}

}  // namespace
}  // namespace imagotwin
