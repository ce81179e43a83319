// The real main window, started as wWinMain starts it and driven by messages
// as a user drives it: folders from the command line, the folder browser and
// drops; searches that find groups, find none or are cancelled; layout and a
// language change. Message boxes and the folder browser answer through the
// dialog seam. Needs a display (the test command runs it under Xvfb).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "common/test_images.h"
#include "ui/app.h"
#include "win/window_test_util.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/settings_win.h"
#include "ui/start_view_ids.h"

#ifndef WM_DPICHANGED
// Defined for headers that do not declare it, with the value Windows sends for a DPI change.
#define WM_DPICHANGED 0x02E0
#endif

namespace imagotwin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Reads a list-view column's header text into a 256-unit buffer. Longer text is cut to 255 units.
// A failed read returns the empty string, because the buffer starts zeroed.
std::wstring header(HWND list, int column) {
    wchar_t buffer[256] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = buffer;
    c.cchTextMax = 256;
    ListView_GetColumn(list, column, &c);
    return buffer;
}

// Collects one column's cell text for every row, top to bottom, so a test can compare the whole
// list against one expected vector.
std::vector<std::wstring> column(HWND list, int col) {
    std::vector<std::wstring> out;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) out.push_back(ListCell(list, row, col));
    return out;
}

// Runs the real program in English, with scripted dialogs and the feature cache off. Tests change
// settings_ before calling start(), because start() writes them to Settings.ini and the program
// reads them from there.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLanguage_ = currentUiLanguage();
        setCurrentUiLanguage(kEnglish);
        // From here on, message boxes and the folder browser go to dialogs_. It records each
        // request and answers from the queues the test fills.
        SetDialogHostForTest(&dialogs_);
        // The feature cache goes to the scratch folder, not the prefix's profile.
        SetEnvironmentVariableW(L"LOCALAPPDATA", (temp_ / L"appdata").c_str());
        // The cache stays off unless a test turns it on, so a search result never depends on
        // features from an earlier run.
        settings_.cache = false;
    }

    // The order matters. The window is destroyed and its messages handled first, then EndProgram
    // runs, and only then is the App freed and the search thread awaited.
    void TearDown() override {
        if (app_) {
            if (app_->window) DestroyWindow(app_->window);
            // A predicate that is true at once makes PumpUntil handle the messages already queued
            // and return, the same use as in start() and press().
            PumpUntil(nullptr, [] { return true; });
            // The shared run state is copied before the App is freed. Once the search thread has
            // dropped its reference, this copy is the only owner and use_count is 1.
            const auto run = app_->run;
            EndProgram(*app_);
            app_.reset();
            // A search thread still running holds the run state; let it finish.
            PumpUntil(nullptr, [&] { return run.use_count() == 1; });
        }
        SetDialogHostForTest(nullptr);
        setCurrentUiLanguage(savedLanguage_);
    }

    // Starts the program as wWinMain does, over a Settings.ini holding settings_.
    void start(const std::vector<std::wstring>& args = {}) {
        std::error_code ec;
        // Removes any Settings.ini left by an earlier test, so the file holds exactly settings_.
        // The error code absorbs the case where no file exists.
        fs::remove(SettingsFilePath(), ec);
        SaveSettings(SettingsFilePath(), settings_, nullptr);
        app_ = std::make_unique<App>();
        // args play the part of the command line arguments that wWinMain would pass.
        ASSERT_TRUE(StartProgram(*app_, GetModuleHandleW(nullptr), args, SW_SHOWNORMAL));
        PumpUntil(app_.get(), [] { return true; });
    }

    HWND control(int id) const { return GetDlgItem(app_->window, id); }
    // Sends WM_COMMAND as the control itself would: the id and notification code in wParam, the
    // control's handle in lParam. Links are sent STN_CLICKED and buttons BN_CLICKED.
    void command(int id, int code = BN_CLICKED) {
        SendMessageW(app_->window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control(id)));
    }
    std::wstring folder(const std::wstring& name) {
        fs::create_directories(temp_ / name);
        return (temp_ / name).wstring();
    }
    // Pumps messages until the search thread has cleared running. Tests assert on the result so
    // that a search that never ends fails instead of hanging.
    bool searchFinished() { return PumpUntil(app_.get(), [&] { return !app_->run->running; }); }
    // A key press as the user makes it: through the message loop to the focused control.
    void press(UINT key) {
        HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, key, 0);
        // The lParam 0xC0000001 has a repeat count of 1 and the previous-state and transition bits
        // set, as a real key release carries.
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        PumpUntil(app_.get(), [] { return true; });
    }

    // Scratch folder for the test's folders, images and the redirected application data.
    TempFolder temp_;
    ScriptedDialogs dialogs_;
    AppSettings settings_;
    std::unique_ptr<App> app_;
    int savedLanguage_ = kEnglish;
};

// The switches sit among the paths and are not taken as folders. The order of the paths decides
// the order of the rows, after the saved folder.
TEST_F(MainWindowTest, CommandLineAddsFoldersAfterTheSavedOnesAndReadsTheDropSwitches) {
    const std::wstring saved = folder(L"saved"), a = folder(L"A"), b = folder(L"B ü 写真");
    // A file that is not an image still stands for its folder, so x.bmp names A.
    testing::writeBytes(fs::path(a) / L"x.bmp", "not an image, still a file");
    settings_.folders = {saved};
    start({a, a + L"\\x.bmp", L"--OLE-Drop", saved, b, (temp_ / L"missing").wstring(), L"--legacy-drop"});

    HWND list = control(kFolderListId);
    // x.bmp stands for A, listed already; the saved folder is not listed twice;
    // the missing path's parent (the scratch folder) is a folder and is added.
    EXPECT_EQ(column(list, 1), (std::vector<std::wstring>{saved, a, b, temp_.path().wstring()}));
    EXPECT_EQ(column(list, 0), (std::vector<std::wstring>{L"saved", L"A", L"B ü 写真", temp_.path().filename().wstring()}));
    // The settings hold the same folders in the same order as the list's path column.
    EXPECT_EQ(app_->settings.folders, column(list, 1));
    // Each row shows the shell's small icon for its folder, once the window
    // has attached the shell's icon list after its first paint.
    ASSERT_TRUE(PumpUntil(app_.get(), [&] { return app_->idleStartDone; }));
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        ASSERT_TRUE(ListView_GetItem(list, &item));
        SHFILEINFOW info{};
        // Asks the shell for each folder's small system icon index. Equal indexes mean the row
        // shows the same icon that the shell uses.
        SHGetFileInfoW(ListCell(list, row, 1).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        EXPECT_EQ(item.iImage, info.iIcon) << "row " << row;
    }
    EXPECT_TRUE(app_->forceOleDrop);
    EXPECT_TRUE(app_->forceLegacyDrop);
    EXPECT_EQ(WindowText(app_->window), L"Imagotwin");
    EXPECT_EQ(app_->view, ViewId::Start);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_FALSE(IsWindowVisible(control(kProgressBarId)));
}

// Five clicks use five answers: a is added, the cancel adds nothing, b and c are added, and the
// repeated a is dropped.
TEST_F(MainWindowTest, AddFolderLinkAsksTheFolderBrowserAndRemoveTakesTheSelectedRows) {
    start();
    const std::wstring a = folder(L"A"), b = folder(L"B"), c = folder(L"C");
    dialogs_.folders = {a, std::nullopt, b, c, a};
    for (int i = 0; i < 5; ++i) command(kAddFolderId, STN_CLICKED);
    EXPECT_EQ(dialogs_.browseTitles.front(), L"Choose a folder with images");
    HWND list = control(kFolderListId);
    ASSERT_EQ(column(list, 1), (std::vector<std::wstring>{a, b, c}));  // cancelled and repeated: nothing

    // Rows 0 and 2, a and c, are selected, so the removal must handle rows that are not next to
    // each other, leaving only b.
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
    command(kRemoveFolderId, STN_CLICKED);
    EXPECT_EQ(column(list, 1), std::vector<std::wstring>{b});
    EXPECT_EQ(app_->settings.folders, std::vector<std::wstring>{b});

    // The Delete key in the list does the same.
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    SetFocus(list);
    // The key goes straight to the list, not through the message loop, so the list control itself
    // must react to VK_DELETE.
    SendMessageW(list, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    EXPECT_TRUE(app_->settings.folders.empty());
}

TEST_F(MainWindowTest, DroppedFilesAndFoldersBecomeSearchFolders) {
    start();
    // A modeMessageId of 0 means the window set up no drop handling, so WM_DROPFILES would have
    // nothing to test.
    if (app_->drop.modeMessageId == 0) GTEST_SKIP() << "drag and drop is not set up in this build";
    const std::wstring a = folder(L"A"), b = folder(L"B");
    testing::writeBytes(fs::path(b) / L"x.bmp", "x");
    // The names are wide strings, each ended by a null, with one more null closing the list. A
    // comes twice and B appears through a file inside it, so only two folders result.
    const std::wstring names = a + L'\0' + b + L"\\x.bmp" + L'\0' + a + L'\0' + L'\0';
    // GHND gives movable, zero-filled memory, as a drop block handed over by handle needs.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset of the name list from the start of the block, and fWide marks the names
    // as UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(app_->window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);

    EXPECT_EQ(column(control(kFolderListId), 1), (std::vector<std::wstring>{a, b}));
    // The status counts the folders actually added, so the duplicate A is not counted.
    EXPECT_EQ(WindowText(control(kStatusLineId)), L"2 folder(s) added.");
}

TEST_F(MainWindowTest, LinksAreUnderlinedShowTheHandAndAClickIsTheirCommand) {
    start();
    HWND link = control(kAddFolderId);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_TRUE(font.lfUnderline);
    // A negative lfHeight is the character height in pixels, here 16 scaled to the window's DPI.
    EXPECT_EQ(font.lfHeight, -Scale(*app_, 16));

    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // The cursor is set to the arrow first, so only the window's WM_SETCURSOR handling can turn it
    // into the hand. wParam names the link and the hit test is HTCLIENT.
    SendMessageW(app_->window, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));

    const std::wstring a = folder(L"A");
    dialogs_.folders = {a};
    // A button press and release on the link counts as a click and opens the folder browser, which
    // answers a.
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(column(control(kFolderListId), 1), std::vector<std::wstring>{a});
}

TEST_F(MainWindowTest, StartViewShowsTheSavedOptionsAndTheSliderFollowsTheChoice) {
    settings_.exact = true;
    settings_.recursive = true;
    settings_.threshold = 60;
    start();
    EXPECT_EQ(SendMessageW(control(kExactRadioId), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(control(kSimilarRadioId), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(control(kSubfoldersCheckId), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(control(kThresholdTrackId), TBM_GETPOS, 0, 0), 60);
    EXPECT_EQ(WindowText(control(kThresholdLabelId)), L"60%");
    // The threshold applies only to similar mode, so the slider starts disabled with exact mode
    // saved.
    EXPECT_FALSE(IsWindowEnabled(control(kThresholdTrackId)));  // exact mode has no threshold

    SendMessageW(control(kSimilarRadioId), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(control(kThresholdTrackId)));
    // TBM_SETPOS does not notify the parent, so WM_HSCROLL is sent by hand with the same position.
    // The label must then read 83%.
    SendMessageW(control(kThresholdTrackId), TBM_SETPOS, TRUE, 83);
    SendMessageW(app_->window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 83),
                 reinterpret_cast<LPARAM>(control(kThresholdTrackId)));
    EXPECT_EQ(WindowText(control(kThresholdLabelId)), L"83%");
}

TEST_F(MainWindowTest, TabWalksTheStartViewsControlsAndLinks) {
    start();
    // Tab order is checked only once every view exists, so that the hidden ones are really
    // skipped.
    ASSERT_TRUE(PumpUntil(app_.get(), [&] { return app_->idleStartDone; }));  // every view made, all but one hidden
    SetForegroundWindow(app_->window);
    SetFocus(control(kFolderListId));
    // The checked radio button stands for its group; hidden views are skipped.
    const int order[] = {kRemoveFolderId, kSimilarRadioId, kThresholdTrackId, kSubfoldersCheckId, kSettingsLinkId,
                         kSearchButtonId, kAddFolderId, kFolderListId};
    for (int id : order) {
        press(VK_TAB);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
}

// A white-filled bitmap the control paints itself into (WM_PRINTCLIENT).
std::vector<uint32_t> printed(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    BITMAPINFO info{};
    // The negative height makes the rows top-down, so index y * width + x is the pixel at (x, y).
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may batch drawing, and the flush makes it reach the bits before they are copied out.
    GdiFlush();
    std::vector<uint32_t> pixels(bits, bits + r.right * r.bottom);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

TEST_F(MainWindowTest, LinksRunTheirCommandOnEnterAndSpaceAndShowTheFocus) {
    start();
    SetForegroundWindow(app_->window);
    // Clearing UISF_HIDEFOCUS puts the window in keyboard mode, where focus rectangles are drawn.
    // Without it the focused and unfocused prints could be equal.
    SendMessageW(app_->window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);  // keyboard in use
    HWND add = control(kAddFolderId);
    const std::vector<uint32_t> unfocused = printed(add);
    SetFocus(add);
    ASSERT_EQ(GetFocus(), add);
    EXPECT_NE(printed(add), unfocused) << "no focus rectangle";

    const std::wstring a = folder(L"A"), b = folder(L"B");
    dialogs_.folders = {a, b};
    // Space and Enter each run the link's command once, taking a and then b from the queue.
    press(VK_SPACE);
    press(VK_RETURN);
    EXPECT_EQ(column(control(kFolderListId), 1), (std::vector<std::wstring>{a, b}));
    EXPECT_EQ(GetFocus(), add) << "the link keeps the focus";

    SetFocus(control(kSettingsLinkId));
    press(VK_RETURN);
    EXPECT_EQ(app_->view, ViewId::Settings);
    // The Settings view hides the start view's links, so the focus must not stay on the now hidden
    // one.
    EXPECT_NE(GetFocus(), control(kSettingsLinkId)) << "the focus left the hidden link";
}

TEST_F(MainWindowTest, SearchWithoutFoldersAsksForOneAndStartsNothing) {
    start();
    command(kSearchButtonId);
    // The search is refused with exactly one information box, and the button keeps its idle text.
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, L"Please add at least one folder first.");
    EXPECT_EQ(dialogs_.boxes[0].caption, L"Imagotwin");
    EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_FALSE(app_->run->running);
    EXPECT_EQ(WindowText(control(kSearchButtonId)), L"Search");
}

TEST_F(MainWindowTest, SearchWithGroupsHandsTheResultToTheResultsView) {
    const std::wstring a = folder(L"photos");
    // Two files share the seed-1 picture and form the one group. The seed-99 picture stays alone,
    // but it is still counted among the 3 files.
    const auto picture = testing::blobs(96, 64, 1);
    testing::writeBmp(fs::path(a) / L"1.bmp", picture);
    testing::writeBmp(fs::path(a) / L"2 copy.bmp", picture);
    testing::writeBmp(fs::path(a) / L"3 other.bmp", testing::blobs(96, 64, 99));
    settings_.folders = {a};
    start();

    command(kSearchButtonId);
    EXPECT_EQ(WindowText(control(kSearchButtonId)), L"Cancel");
    EXPECT_TRUE(IsWindowVisible(control(kProgressBarId)));
    ASSERT_TRUE(searchFinished());

    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(app_->view, ViewId::Results);
    ASSERT_NE(app_->shown, nullptr);
    EXPECT_EQ(app_->shown->algo, "dhash");
    EXPECT_EQ(app_->shown->result.files.size(), 3u);
    ASSERT_EQ(app_->shown->result.groups.size(), 1u);
    EXPECT_EQ(app_->shown->result.groups[0].size(), 2u);
    EXPECT_EQ(WindowText(control(kSearchButtonId)), L"Search");
    EXPECT_EQ(WindowText(control(kStatusLineId)), L"");
    EXPECT_FALSE(IsWindowVisible(control(kFolderListId)));
    EXPECT_FALSE(IsWindowVisible(control(kProgressBarId)));
}

TEST_F(MainWindowTest, SearchWithoutGroupsReportsTheCountsAndThenTheCache) {
    const std::wstring a = folder(L"photos");
    testing::writeBmp(fs::path(a) / L"1.bmp", testing::blobs(96, 64, 1));
    testing::writeBmp(fs::path(a) / L"2.bmp", testing::blobs(96, 64, 2));
    testing::writeBmp(fs::path(a) / L"flat.bmp", testing::flat(96, 64, 128));
    testing::writeBytes(fs::path(a) / L"broken.bmp", "BM not really");
    settings_.folders = {a};
    settings_.cache = true;
    // Threshold 100 with pictures from different seeds gives no group. 1.bmp and 2.bmp are
    // checked, broken.bmp is unreadable and flat.bmp is single-coloured: 2, 1 and 1. The second
    // run finds the two checked images in the cache, hence "2 from cache".
    settings_.threshold = 100;
    start();

    command(kSearchButtonId);
    ASSERT_TRUE(searchFinished());
    command(kSearchButtonId);
    ASSERT_TRUE(searchFinished());

    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(dialogs_.boxes[0].text,
              L"No duplicates found.\n\n2 images checked, 1 unreadable, 1 single-colour images skipped.");
    EXPECT_EQ(dialogs_.boxes[1].text,
              L"No duplicates found.\n\n2 images checked, 1 unreadable, 1 single-colour images skipped, 2 from cache.");
    EXPECT_EQ(dialogs_.boxes[1].caption, L"Imagotwin");
    EXPECT_EQ(dialogs_.boxes[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(app_->view, ViewId::Start);
    EXPECT_EQ(app_->shown, nullptr);
}

TEST_F(MainWindowTest, CancelledSearchSaysSoAndShowsNothing) {
    const std::wstring a = folder(L"photos");
    // Thirty images keep the search busy long enough for the second click to arrive while it still
    // runs.
    for (int i = 0; i < 30; ++i) testing::writeBmp(fs::path(a) / (std::to_wstring(i) + L".bmp"), testing::blobs(64, 64, i));
    settings_.folders = {a};
    start();

    command(kSearchButtonId);
    command(kSearchButtonId);  // now "Cancel"
    EXPECT_TRUE(app_->run->cancel);
    EXPECT_EQ(WindowText(control(kStatusLineId)), L"Cancelling …");
    // A progress tick during cancelling must not overwrite the status text with progress.
    SendMessageW(app_->window, WM_TIMER, kProgressTimerId, 0);  // progress goes on; the text stays
    EXPECT_EQ(WindowText(control(kStatusLineId)), L"Cancelling …");
    ASSERT_TRUE(searchFinished());
    EXPECT_EQ(WindowText(control(kStatusLineId)), L"Search cancelled.");
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(app_->view, ViewId::Start);
    EXPECT_EQ(app_->shown, nullptr);
}

TEST_F(MainWindowTest, ClosingDuringASearchCancelsItAndSavesTheSettings) {
    const std::wstring a = folder(L"photos");
    for (int i = 0; i < 30; ++i) testing::writeBmp(fs::path(a) / (std::to_wstring(i) + L".bmp"), testing::blobs(64, 64, i));
    settings_.folders = {a};
    start();
    SendMessageW(control(kThresholdTrackId), TBM_SETPOS, TRUE, 81);
    SendMessageW(control(kSubfoldersCheckId), BM_CLICK, 0, 0);
    command(kSearchButtonId);
    // The saved threshold must be 64, not 81, so closing reads the slider as it is at that moment,
    // even while a search runs.
    SendMessageW(control(kThresholdTrackId), TBM_SETPOS, TRUE, 64);  // moved while the search runs
    const auto run = app_->run;

    SendMessageW(app_->window, WM_CLOSE, 0, 0);
    // WM_CLOSE destroys the window at once and clears app_->window, so TearDown skips
    // DestroyWindow.
    EXPECT_EQ(app_->window, nullptr);
    EXPECT_TRUE(run->cancel);
    const AppSettings saved = LoadSettings(SettingsFilePath());
    EXPECT_EQ(saved.threshold, 64);
    EXPECT_TRUE(saved.recursive);
    EXPECT_EQ(saved.folders, std::vector<std::wstring>{a});
}

TEST_F(MainWindowTest, EveryControlFollowsItsTableAtEachWindowSize) {
    start();
    for (SIZE size : {SIZE{1200, 800}, SIZE{1700, 1000}}) {
        SetWindowPos(app_->window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        RECT client;
        GetClientRect(app_->window, &client);
        // The layout functions take the client width, client height and DPI, so each control's
        // expected box is worked out from the window's actual client area.
        const LayoutSize layout{client.right, client.bottom, static_cast<int>(app_->dpi)};
        for (const ViewTable& view : AllViewTables()) {
            // A view first shown now is made at the window's present size.
            ShowView(*app_, view.view);
            for (const ControlSpec& c : view.controls) {
                // The logo box is laid out only when a logo is loaded, so it is skipped without
                // one.
                if (c.id == kLogoBoxId && !app_->logo) continue;
                RECT r;
                GetWindowRect(control(c.id), &r);
                MapWindowPoints(nullptr, app_->window, reinterpret_cast<POINT*>(&r), 2);
                const ControlBox expected = c.layout(layout);
                // A drop-down list's height is its open list; the closed box is what shows.
                const int height = c.kind == ControlKind::ComboBox ? expected.height : r.bottom - r.top;
                EXPECT_EQ((ControlBox{r.left, r.top, r.right - r.left, height}), expected)
                    << "control " << c.id << " at " << size.cx << " x " << size.cy;
            }
        }
    }
    // The window does not shrink below 1010 x 700 (at 96 DPI).
    SetWindowPos(app_->window, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
    RECT w;
    GetWindowRect(app_->window, &w);
    EXPECT_GE(w.right - w.left, Scale(*app_, 1010));
    EXPECT_GE(w.bottom - w.top, Scale(*app_, 700));
}

TEST_F(MainWindowTest, MovingToADisplayOfTwiceTheDpiDoublesFontsAndLayout) {
    start();
    RECT before;
    GetWindowRect(app_->window, &before);
    // The suggested rectangle keeps the top-left corner and doubles the width and height, as for a
    // display of twice the DPI.
    RECT suggested{before.left, before.top, before.left + 2 * (before.right - before.left),
                   before.top + 2 * (before.bottom - before.top)};
    const int dpi = 2 * static_cast<int>(app_->dpi);
    // The new DPI goes in both words of wParam, and lParam points to the suggested window
    // rectangle.
    SendMessageW(app_->window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

    EXPECT_EQ(static_cast<int>(app_->dpi), dpi);
    LOGFONTW normal{}, title{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(kSearchButtonId), WM_GETFONT, 0, 0)), sizeof normal, &normal);
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(kDropHintId), WM_GETFONT, 0, 0)), sizeof title, &title);
    // Its size is zero, so it is used only for S(), scaling the 15 and 28 unit font heights at the
    // new DPI.
    const LayoutSize scaled{0, 0, dpi};
    EXPECT_EQ(normal.lfHeight, -scaled.S(15));
    EXPECT_EQ(title.lfHeight, -scaled.S(28));
    RECT client;
    GetClientRect(app_->window, &client);
    for (int id : {kFolderListId, kSearchButtonId, kProgressBarId}) {
        RECT r;
        GetWindowRect(control(id), &r);
        MapWindowPoints(nullptr, app_->window, reinterpret_cast<POINT*>(&r), 2);
        // Each control is compared with its table layout at the new client size and DPI.
        EXPECT_EQ((ControlBox{r.left, r.top, r.right - r.left, r.bottom - r.top}),
                  FindControl(id)->layout(LayoutSize{client.right, client.bottom, dpi}))
            << "control " << id;
    }
}

TEST_F(MainWindowTest, LanguageChangeRelabelsEveryControlAtOnce) {
    start();
    // The loop ends with English, so the last pass also checks the switch back from a non-English
    // language.
    for (int language : {0, 11, kEnglish}) {
        SCOPED_TRACE("language " + std::to_string(language));
        setCurrentUiLanguage(language);
        SendMessageW(app_->window, kLanguageChangedMessage, 0, 0);
        EXPECT_EQ(WindowText(app_->window), UiTextIn(language, 0));
        for (const ViewTable& view : AllViewTables()) {
            // Views not made before the change are made in the new language.
            EnsureView(*app_, view.view);
            for (const ControlSpec& c : view.controls) {
                // A negative textId marks a control with no table text, so it is skipped.
                if (c.textId < 0) continue;
                EXPECT_EQ(WindowText(control(c.id)), UiTextIn(language, c.textId)) << "control " << c.id;
            }
        }
        // The search button's idle text and the two column headers are checked by their string
        // ids, 37, 39 and 40.
        EXPECT_EQ(WindowText(control(kSearchButtonId)), UiTextIn(language, 37));
        EXPECT_EQ(header(control(kFolderListId), 0), UiTextIn(language, 39));
        EXPECT_EQ(header(control(kFolderListId), 1), UiTextIn(language, 40));
    }
}

}  // namespace
}  // namespace imagotwin
