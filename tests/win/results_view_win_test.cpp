// The results view in the real main window, on real files in a scratch
// folder: a finished search arrives as the search thread delivers it, and the
// test reads the list's texts, ticks and images back from the control, runs
// every file action end to end and answers the questions through the dialog
// seam. Needs a display (the test command runs it under Xvfb).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "common/test_images.h"
#include "results/export.h"
#include "ui/app.h"
#include "win/window_test_util.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/results_view.h"
#include "ui/results_view_ids.h"
#include "ui/settings_win.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Forwards to the shared helper with no window handle and a 30-second default limit.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000) {
    return imagotwin::PumpUntil(nullptr, done, timeoutMs);
}


// The file is read in binary so CRLF and BOM bytes reach the comparisons unchanged. A file that
// cannot be opened yields an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ResultsViewTest : public ::testing::Test {
protected:
    // The English UI language makes the expected texts match, and the dialog seam is installed
    // before the program starts so no real box can appear. LOCALAPPDATA is redirected before the
    // settings file is removed and rewritten with the cache off.
    void SetUp() override {
        setCurrentUiLanguage(kEnglish);
        SetDialogHostForTest(&dialogs_);
        SetEnvironmentVariableW(L"LOCALAPPDATA", (temp_ / L"appdata").c_str());
        AppSettings settings;
        settings.cache = false;
        std::error_code ec;
        fs::remove(SettingsFilePath(), ec);
        SaveSettings(SettingsFilePath(), settings, nullptr);
        startProgram();
    }

    void startProgram() {
        app_ = std::make_unique<App>();
        // The ASSERT returns from this void helper, so SetUp stops there if the program does not
        // start.
        ASSERT_TRUE(StartProgram(*app_, GetModuleHandleW(nullptr), {}, SW_SHOWNORMAL));
        // A fixed 1100 x 780 size gives the column-fitting tests a known starting width.
        SetWindowPos(app_->window, nullptr, 0, 0, 1100, 780, SWP_NOZORDER | SWP_NOMOVE);
        PumpUntil([] { return true; });
    }
    // Closes the window as the user does (the settings are saved) and ends the program.
    void closeProgram() {
        SendMessageW(app_->window, WM_CLOSE, 0, 0);
        PumpUntil([] { return true; });
        EndProgram(*app_);
        app_.reset();
    }

    // A test that did not close the program has its window destroyed directly, not through
    // WM_CLOSE. The dialog seam is cleared only after EndProgram.
    void TearDown() override {
        if (app_) {
            if (app_->window) DestroyWindow(app_->window);
            PumpUntil([] { return true; });
            EndProgram(*app_);
            app_.reset();
        }
        SetDialogHostForTest(nullptr);
    }

    // A file in the scratch folder: a decodable picture, or `bytes` as given.
    fs::path file(const std::wstring& name, uint32_t seed = 1, int w = 96, int h = 64) {
        const fs::path p = temp_ / name;
        // Parent folders are created so names like "src/a.jpg" work. The content is always a BMP,
        // whatever the extension.
        fs::create_directories(p.parent_path());
        testing::writeBmp(p, testing::blobs(w, h, seed));
        return p;
    }

    // Delivers a finished search the way the search thread does.
    void showResult(const std::vector<fs::path>& paths, const std::vector<std::vector<GroupMember>>& groups,
                    const std::string& algo = "dhash") {
        // Every file is reported as 96 x 64, whatever its real pixels, and group members index
        // into `files`.
        auto outcome = std::make_unique<SearchOutcome>();
        for (const fs::path& p : paths) {
            ResultFile f;
            f.path = p;
            std::error_code ec;
            f.size = fs::file_size(p, ec);
            f.width = 96;
            f.height = 64;
            outcome->result.files.push_back(f);
        }
        outcome->result.groups = groups;
        outcome->result.algorithm = "dHash (Difference Hash)";
        outcome->result.threshold = 75.0f;
        outcome->algo = algo;
        // SendMessageW is synchronous, so the view is filled when this returns. `release()` hands
        // the raw pointer over with the message.
        SendMessageW(app_->window, kSearchDoneMessage, 0, reinterpret_cast<LPARAM>(outcome.release()));
    }

    HWND control(int id) const { return GetDlgItem(app_->window, id); }
    HWND list() const { return control(kResultsListControlId); }
    void command(int id, int code = BN_CLICKED) {
        // The control's handle goes in lParam; for menu ids with no such control, GetDlgItem gives
        // null.
        SendMessageW(app_->window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control(id)));
    }
    // The notification is sent to the main window, so the view's own click handling does the
    // ticking.
    void tick(int row) {
        // A click on the row's check box, as the list reports it.
        NMITEMACTIVATE click{};
        click.hdr = {list(), static_cast<UINT_PTR>(kResultsListControlId), static_cast<UINT>(NM_CLICK)};
        click.iItem = row;
        RECT r{};
        ListView_GetItemRect(list(), row, &r, LVIR_BOUNDS);
        // The first 60 pixels of the row are scanned for a point that hit-tests on this row's
        // state icon, which is the check box.
        for (int x = r.left; x < r.left + 60; ++x) {
            LVHITTESTINFO hit{};
            hit.pt = {x, (r.top + r.bottom) / 2};
            if (ListView_SubItemHitTest(list(), &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
                click.ptAction = hit.pt;
                SendMessageW(app_->window, WM_NOTIFY, kResultsListControlId, reinterpret_cast<LPARAM>(&click));
                return;
            }
        }
        ADD_FAILURE() << "no check box in row " << row;
    }
    bool checked(int row) { return ListView_GetCheckState(list(), row) != 0; }
    std::vector<std::wstring> names() {
        std::vector<std::wstring> out;
        for (int row = 0; row < ListView_GetItemCount(list()); ++row) out.push_back(ListCell(list(), row, 0));
        return out;
    }
    std::wstring status() { return WindowText(control(kResultsSummaryId)); }

    TempFolder temp_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<App> app_;
};

// Groups {0,1,3} and {2} show as a, d, b, c: the reference comes first, then members by descending
// match (d at 95 before b at 91.5). The size cell rounds to the nearest KB through (size + 512) /
// 1024. Row 1 is d, file index 3, so ticking it sets ticked[3].
TEST_F(ResultsViewTest, ListShowsRowsTicksAndColoursOfTheGroups) {
    const fs::path a = file(L"a.bmp", 1), b = file(L"b.bmp", 2), c = file(L"c.bmp", 3), d = file(L"d.bmp", 4);
    showResult({a, b, c, d}, {{{0, 100.0f}, {1, 91.5f}, {3, 95.0f}}, {{2, 100.0f}}});
    ASSERT_EQ(app_->view, ViewId::Results);
    EXPECT_TRUE(IsWindowVisible(list()));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"a.bmp", L"d.bmp", L"b.bmp", L"c.bmp"}));
    const uint64_t size = fs::file_size(a);
    EXPECT_EQ(ListCell(list(), 0, 1), std::to_wstring((size + 512) / 1024) + L" KB");
    EXPECT_EQ(ListCell(list(), 0, 2), L"96x64");
    EXPECT_EQ(ListCell(list(), 0, 3), L"100.0%");
    EXPECT_EQ(ListCell(list(), 2, 3), L"91.5%");
    EXPECT_EQ(ListCell(list(), 1, 4), d.wstring());
    EXPECT_EQ(status(), L"2 group(s), 4 file(s) \u00b7 dHash \u2013 Difference Hash (fast, recommended) \u00b7 "
                        L"reference image = blue text, percentages refer to it \u00b7 double-click opens the file");

    // Ticks: a check-box click, then the space key over a selection block.
    EXPECT_FALSE(checked(1));
    tick(1);
    EXPECT_TRUE(checked(1));
    EXPECT_TRUE(app_->viewState.ticked[3]);
    ListView_SetItemState(list(), 1, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list(), 2, LVIS_SELECTED, LVIS_SELECTED);
    NMLVKEYDOWN key{};
    key.hdr = {list(), static_cast<UINT_PTR>(kResultsListControlId), static_cast<UINT>(LVN_KEYDOWN)};
    key.wVKey = VK_SPACE;
    SendMessageW(app_->window, WM_NOTIFY, kResultsListControlId, reinterpret_cast<LPARAM>(&key));
    EXPECT_FALSE(checked(1)) << "the first selected row was ticked, so the block is unticked";
    EXPECT_FALSE(checked(2));
    // Select-all ticks every row, including both references.
    command(kMenuSelectAll);
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(checked(row)) << row;

    // Row colours: band A for odd group numbers, B for even; blue bold references.
    struct Case {
        int row;
        ThemeColourRole back, text;
        LRESULT result;
    };
    // Row 0 is group 1's reference, row 1 a member of group 1, and row 3 group 2's reference.
    // References ask for a new font (bold); other rows use the default drawing.
    const Case cases[] = {
        {0, kColourBandA, kColourReference, CDRF_NEWFONT},
        {1, kColourBandA, kColourResultsText, CDRF_DODEFAULT},
        {3, kColourBandB, kColourReference, CDRF_NEWFONT},
    };
    // A real device context is passed, since the handler may select a font into it.
    HDC dc = GetDC(list());
    for (const Case& k : cases) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr = {list(), static_cast<UINT_PTR>(kResultsListControlId), static_cast<UINT>(NM_CUSTOMDRAW)};
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(k.row);
        draw.nmcd.hdc = dc;
        const LRESULT r = SendMessageW(app_->window, WM_NOTIFY, kResultsListControlId, reinterpret_cast<LPARAM>(&draw));
        EXPECT_EQ(r, k.result) << "row " << k.row;
        EXPECT_EQ(draw.clrTextBk, ThemeColour(*app_, k.back)) << "row " << k.row;
        EXPECT_EQ(draw.clrText, ThemeColour(*app_, k.text)) << "row " << k.row;
    }
    ReleaseDC(list(), dc);
}

// showResult gives all three files the same 96 x 64, so only the file sizes and names differ. The
// first order is by match: Mid 100, small 95, big 90.
TEST_F(ResultsViewTest, HeaderClicksSortAndFlipWithTheArrow) {
    const fs::path big = file(L"big.bmp", 1, 200, 100), small = file(L"small.bmp", 2, 20, 10);
    const fs::path mid = file(L"Mid.bmp", 3, 60, 40);
    showResult({mid, big, small}, {{{0, 100.0f}, {1, 90.0f}, {2, 95.0f}}});
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Mid.bmp", L"small.bmp", L"big.bmp"}));
    auto clickHeader = [&](int column) {
        NMLISTVIEW click{};
        click.hdr = {list(), static_cast<UINT_PTR>(kResultsListControlId), static_cast<UINT>(LVN_COLUMNCLICK)};
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageW(app_->window, WM_NOTIFY, kResultsListControlId, reinterpret_cast<LPARAM>(&click));
    };
    auto arrow = [&](int column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(ListView_GetHeader(list()), column, &item);
        // Keeps only the sort-arrow bits of the header item's format.
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    };
    // A first click on the size column sorts descending (big, Mid, small) and moves the sort combo
    // to index 3. A second click flips it.
    clickHeader(1);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"big.bmp", L"Mid.bmp", L"small.bmp"}));
    EXPECT_EQ(arrow(1), HDF_SORTDOWN);
    EXPECT_EQ(SendMessageW(control(kSortComboId), CB_GETCURSEL, 0, 0), 3);
    clickHeader(1);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"small.bmp", L"Mid.bmp", L"big.bmp"}));
    EXPECT_EQ(arrow(1), HDF_SORTUP);
    // Name sorting puts "Mid" between "big" and "small", so it ignores case. The arrow moves from
    // column 1 to column 0.
    clickHeader(0);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"big.bmp", L"Mid.bmp", L"small.bmp"}));
    EXPECT_EQ(arrow(0), HDF_SORTUP);
    EXPECT_EQ(arrow(1), 0);
    clickHeader(3);
    EXPECT_EQ(SendMessageW(control(kSortComboId), CB_GETCURSEL, 0, 0), 5) << "the match column does not sort";

    // Combo index 0 brings back the match order and clears every arrow.
    SendMessageW(control(kSortComboId), CB_SETCURSEL, 0, 0);
    command(kSortComboId, CBN_SELCHANGE);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Mid.bmp", L"small.bmp", L"big.bmp"}));
    EXPECT_EQ(arrow(0), 0);
}

// With both files of the only group ticked, the all-copies warning comes first, and answering No
// stops before the confirm question is asked.
TEST_F(ResultsViewTest, RecycleAsksTheAllCopiesQuestionFirstAndNoChangesNothing) {
    const fs::path a = file(L"a.bmp", 1), b = file(L"b.bmp", 2);
    showResult({a, b}, {{{0, 100.0f}, {1, 90.0f}}});
    command(kMenuSelectAll);
    dialogs_.answers = {IDNO};
    command(kRecycleButtonId);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text,
              L"In at least one group ALL files are selected \u2013 no copy would be left.\n\nContinue anyway?");
    EXPECT_EQ(dialogs_.boxes[0].caption, L"Warning");
    EXPECT_EQ(dialogs_.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    EXPECT_EQ(ListView_GetItemCount(list()), 2);

    // Unticking the reference leaves only b. With no scripted answer left, the test expects the
    // recycle to proceed after the confirm question.
    tick(0);  // keep the reference
    dialogs_.boxes.clear();
    command(kRecycleButtonId);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, L"Move 1 file(s) to the Recycle Bin?");
    EXPECT_EQ(dialogs_.boxes[0].caption, L"Confirm");
    EXPECT_EQ(dialogs_.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(names(), std::vector<std::wstring>{L"a.bmp"});
    EXPECT_EQ(status(), L"1 file(s) processed.");
    wchar_t xdg[1024] = {};
    // Under Wine with XDG_DATA_HOME set, the trash folder is reached through the Z: drive with
    // backslashes. The info file is matched on the scratch folder's last name plus "/b.bmp", and
    // both trash entries are removed afterwards.
    if (GetEnvironmentVariableW(L"XDG_DATA_HOME", xdg, 1024)) {
        // Wine's recycle bin: an info file naming where the file came from.
        std::wstring trash = std::wstring(L"Z:") + xdg + L"/Trash";
        for (wchar_t& ch : trash)
            if (ch == L'/') ch = L'\\';
        const std::string origin = temp_.path().filename().string() + "/b.bmp";
        bool found = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(trash) / L"info", ec)) {
            if (readAll(e.path()).find(origin) == std::string::npos) continue;
            found = true;
            fs::remove(fs::path(trash) / L"files" / e.path().stem(), ec);
            fs::remove(e.path(), ec);
        }
        EXPECT_TRUE(found) << "in Wine's recycle bin";
    }
}

TEST_F(ResultsViewTest, MoveTakesTheNextFreeNumberedName) {
    const fs::path a = file(L"src/a.jpg", 1), ref = file(L"src/ref.jpg", 2);
    const fs::path target = temp_ / L"target";
    // a.jpg and a_2.jpg already exist, so the moved file must become a_3.jpg while both stay
    // untouched.
    testing::writeBytes(target / L"a.jpg", "one");
    testing::writeBytes(target / L"a_2.jpg", "two");
    showResult({ref, a}, {{{0, 100.0f}, {1, 90.0f}}});
    tick(1);
    // The scripted folder-browser answer; an empty list means the browser is cancelled.
    dialogs_.folders = {target.wstring()};
    command(kMoveButtonId);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, L"Move 1 file(s)?");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(target / L"a_3.jpg"));
    EXPECT_EQ(readAll(target / L"a.jpg"), "one");
    EXPECT_EQ(readAll(target / L"a_2.jpg"), "two");
    EXPECT_EQ(status(), L"1 file(s) processed.");

    // Cancelling the folder browser moves nothing.
    tick(0);
    dialogs_.folders.clear();
    command(kMenuMove);
    EXPECT_TRUE(fs::exists(ref));
    EXPECT_EQ(ListView_GetItemCount(list()), 1);
}

TEST_F(ResultsViewTest, DeleteAsksWithWarningAndSevenFailuresListFive) {
    std::vector<fs::path> paths{file(L"keep.bmp", 1), file(L"gone.bmp", 2)};
    // Seven of the nine paths are never created, so deleting them fails.
    for (int i = 1; i <= 7; ++i) paths.push_back(temp_ / (L"missing" + std::to_wstring(i) + L".bmp"));
    std::vector<GroupMember> group;
    for (size_t i = 0; i < paths.size(); ++i) group.push_back({i, i == 0 ? 100.0f : 90.0f});
    auto outcome = std::make_unique<SearchOutcome>();
    // Files are built directly here, bypassing showResult, with the exact algorithm.
    for (const fs::path& p : paths) outcome->result.files.push_back({p, 10, 0, 96, 64});
    outcome->result.groups = {group};
    outcome->algo = "exact";
    SendMessageW(app_->window, kSearchDoneMessage, 0, reinterpret_cast<LPARAM>(outcome.release()));

    // Skip-first ticks every member but the group's first, which is eight files.
    command(kMenuSkipFirst);  // everything but keep.bmp
    dialogs_.answers = {IDNO};
    command(kDeleteButtonId);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, L"Permanently delete 8 file(s)?\n\nThis cannot be undone!");
    EXPECT_EQ(dialogs_.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_TRUE(fs::exists(paths[1])) << "No deletes nothing";

    command(kMenuDelete);
    // Three boxes: the earlier question, the question again, and the result report. The report
    // lists only the first five of the seven failures.
    ASSERT_EQ(dialogs_.boxes.size(), 3u);
    const ScriptedDialogs::Box& report = dialogs_.boxes[2];
    EXPECT_EQ(report.text, L"1 succeeded, 7 failed:\nmissing1.bmp: File not found\nmissing2.bmp: File not found"
                           L"\nmissing3.bmp: File not found\nmissing4.bmp: File not found\nmissing5.bmp: File not found");
    EXPECT_EQ(report.caption, L"Imagotwin");
    EXPECT_EQ(report.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_FALSE(fs::exists(paths[1]));
    // Nine rows minus the one deleted file leaves eight, and the status line returns to the group
    // summary.
    EXPECT_EQ(ListView_GetItemCount(list()), 8) << "files that failed stay listed";
    EXPECT_TRUE(status().starts_with(L"1 group(s), 8 file(s) \u00b7 Exact (SHA-256)"));
}

TEST_F(ResultsViewTest, NothingTickedSaysSoAndRemoveFromListTouchesNoFile) {
    const fs::path a = file(L"a.bmp", 1), b = file(L"b.bmp", 2), c = file(L"c.bmp", 3);
    showResult({a, b, c}, {{{0, 100.0f}, {1, 90.0f}, {2, 80.0f}}});
    // With nothing ticked, an information box is shown and no file is touched.
    command(kDeleteButtonId);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, L"No file is selected. Tick files or use \u201cAuto-select\u201d.");
    EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));

    // A fresh context menu is built for each check and destroyed after reading the item's state.
    auto greyed = [&](int id) {
        HMENU menu = BuildResultsContextMenu(*app_);
        const bool g = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED;
        DestroyMenu(menu);
        return g;
    };
    // These loops treat each range of menu ids as contiguous: file actions are greyed while
    // nothing is ticked, selection commands never are.
    for (int id = kMenuRecycle; id <= kMenuExportNames; ++id) EXPECT_TRUE(greyed(id)) << id;
    for (int id = kMenuSelectAll; id <= kMenuSkipFirst; ++id) EXPECT_FALSE(greyed(id)) << id;

    tick(0);
    command(kMenuRemoveFromList);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"b.bmp", L"c.bmp"}));
    EXPECT_TRUE(fs::exists(a));
    for (int id = kMenuRecycle; id <= kMenuExportNames; ++id) EXPECT_FALSE(greyed(id)) << "the removed file keeps its tick";
    EXPECT_TRUE(status().starts_with(L"1 group(s), 2 file(s)"));
}

TEST_F(ResultsViewTest, RenameNeverReplacesAnExistingFile) {
    const fs::path a = file(L"a.bmp", 1), b = file(L"b.bmp", 2);
    const std::string bBytes = readAll(b);
    showResult({a, b}, {{{0, 100.0f}, {1, 90.0f}}});
    tick(1);
    // The answer points into another folder, but only its name is used, so the rename targets
    // a.bmp next to b and must fail.
    dialogs_.saveAnswer = (temp_ / L"elsewhere" / L"a.bmp").wstring();  // only the name counts
    command(kMenuRename);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].text, L"a.bmp: File exists");
    EXPECT_EQ(dialogs_.boxes[0].caption, L"Imagotwin");
    EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(readAll(b), bBytes);
    // The save dialog is offered b's full path as its default.
    EXPECT_EQ(dialogs_.saveDefaults.back(), b.wstring());

    // A bare name renames within b's folder. Row 1 keeps its place, since rows are ordered by
    // match and not by name.
    dialogs_.saveAnswer = L"0 first.bmp";
    command(kMenuRename);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(readAll(temp_ / L"0 first.bmp"), bBytes);
    EXPECT_EQ(ListCell(list(), 1, 0), L"0 first.bmp");
    EXPECT_EQ(ListCell(list(), 1, 4), (temp_ / L"0 first.bmp").wstring());
}

TEST_F(ResultsViewTest, ExportsWriteTheCommandLineBytes) {
    const fs::path a = file(L"a.bmp", 1), b = file(L"b.bmp", 2), c = file(L"c.bmp", 3);
    showResult({a, b, c}, {{{0, 100.0f}, {1, 90.0f}, {2, 80.0f}}});
    // All three files have the same dimensions, so the tie rule on file size decides which one
    // stays unticked.
    command(kAutoSelectId);
    EXPECT_EQ(status(), L"Selected: all files except the one with the highest resolution (the largest file on a tie).");

    // The extension picks the format, matched in any case: ".JSON" writes JSON. Below, a name with
    // no extension gets ".csv" and CSV.
    dialogs_.saveAnswer = (temp_ / L"Result.JSON").wstring();
    command(kExportButtonId);
    EXPECT_EQ(dialogs_.saveDefaults.back(), L"duplicates.csv");
    EXPECT_EQ(readAll(temp_ / L"Result.JSON"),
              jsonExportText(makeExportSnapshot(app_->shown->result, app_->viewState)));
    EXPECT_EQ(status(), L"Exported: " + (temp_ / L"Result.JSON").wstring());

    dialogs_.saveAnswer = (temp_ / L"plain").wstring();
    command(kExportButtonId);
    EXPECT_EQ(readAll(temp_ / L"plain.csv"), csvExportText(makeExportSnapshot(app_->shown->result, app_->viewState)));

    dialogs_.saveAnswer = (temp_ / L"no such folder" / L"x.csv").wstring();
    command(kExportButtonId);
    ASSERT_FALSE(dialogs_.boxes.empty());
    EXPECT_TRUE(dialogs_.boxes.back().text.starts_with(L"File cannot be written")) << "the writer's own text";
    EXPECT_EQ(dialogs_.boxes.back().caption, L"Export failed");

    dialogs_.saveAnswer = (temp_ / L"names.txt").wstring();
    command(kMenuExportNames);
    EXPECT_EQ(dialogs_.saveDefaults.back(), L"dateinamen.txt");
    // The names export is a UTF-8 BOM followed by the ticked file names, each ending in CRLF; here
    // those are b and c.
    EXPECT_EQ(readAll(temp_ / L"names.txt"), "\xEF\xBB\xBF" "b.bmp\r\nc.bmp\r\n");
}

TEST_F(ResultsViewTest, ThumbnailsArriveForVisibleRowsAndNeverFromAnEarlierSearch) {
    std::vector<fs::path> first, second;
    for (int i = 0; i < 6; ++i) first.push_back(file(L"first" + std::to_wstring(i) + L".bmp", 10 + i));
    for (int i = 0; i < 3; ++i) second.push_back(file(L"second" + std::to_wstring(i) + L".bmp", 20 + i));
    const fs::path broken = temp_ / L"broken.bmp";
    testing::writeBytes(broken, "BM not really a picture");
    second.push_back(broken);

    showResult(first, {{{0, 100.0f}, {1, 90.0f}, {2, 90.0f}}, {{3, 100.0f}, {4, 90.0f}, {5, 90.0f}}});
    // Painting makes the visible rows request their thumbnails from the first search.
    UpdateWindow(list());  // the painted rows request their thumbnails
    // The next search arrives before the first one's thumbnails are handled.
    showResult(second, {{{0, 100.0f}, {1, 90.0f}}, {{2, 100.0f}, {3, 90.0f}}});
    UpdateWindow(list());
    // The test treats a negative slot as "no answer yet". It waits until every file of the second
    // search has a slot.
    ASSERT_TRUE(PumpUntil([&] {
        for (size_t i = 0; i < second.size(); ++i)
            if (ResultThumbnailSlot(*app_, i) < 0) return false;
        return true;
    })) << "every visible row gets an answer";
    for (size_t i = 0; i < 3; ++i) EXPECT_GT(ResultThumbnailSlot(*app_, i), 0) << i;
    // Slot 0 holds the placeholder; decoded thumbnails get slots above it.
    EXPECT_EQ(ResultThumbnailSlot(*app_, 3), 0) << "the undecodable file keeps the placeholder";
    // Let late thumbnails of the first search arrive; none may be added.
    PumpUntil([] { return false; }, 500);
    HIMAGELIST images = ListView_GetImageList(list(), LVSIL_SMALL);
    // One placeholder plus three decoded thumbnails; none from the first search may be added.
    EXPECT_EQ(ImageList_GetImageCount(images), 4) << "the placeholder and the second search's three";
    int w = 0, h = 0;
    ImageList_GetIconSize(images, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 40);
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = 0;
    ListView_GetItem(list(), &item);
    EXPECT_EQ(item.iImage, ResultThumbnailSlot(*app_, 0));
}

std::array<int, kResultColumnCount> columnWidths(HWND lv) {
    std::array<int, kResultColumnCount> widths{};
    // Reads each column's width in column order.
    for (int col = 0; col < kResultColumnCount; ++col) widths[static_cast<size_t>(col)] = ListView_GetColumnWidth(lv, col);
    return widths;
}

// The width the columns may fill without a horizontal scroll bar: the list's
// inner width less a vertical scroll bar, shown or not.
int innerWidth(HWND lv) {
    RECT client;
    GetClientRect(lv, &client);
    const bool scrollBar = GetWindowLongW(lv, GWL_STYLE) & WS_VSCROLL;
    // The client width already excludes a visible vertical scroll bar. Otherwise its width is
    // subtracted, so fitting leaves room for one.
    return client.right - (scrollBar ? 0 : GetSystemMetrics(SM_CXVSCROLL));
}

// The window returns to its first size to show the fit also shrinks. Size, dimension and match
// stay at 100 scaled pixels; name and path split the rest in a 1:2 ratio, with up to 2 pixels of
// rounding on the path.
TEST_F(ResultsViewTest, WithoutStoredWidthsNameAndPathShareTheListsWidth) {
    const fs::path a = file(L"a.bmp"), b = file(L"b.bmp");
    showResult({a, b}, {{{0, 100.0f}, {1, 95.0f}}});
    HWND lv = list();
    for (SIZE size : {SIZE{1100, 780}, SIZE{1600, 900}, SIZE{1100, 780}}) {
        SetWindowPos(app_->window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        const std::array<int, kResultColumnCount> w = columnWidths(lv);
        EXPECT_EQ(w[1], Scale(*app_, 100));
        EXPECT_EQ(w[2], Scale(*app_, 100));
        EXPECT_EQ(w[3], Scale(*app_, 100));
        EXPECT_EQ(w[0] + w[1] + w[2] + w[3] + w[4], innerWidth(lv)) << "the list is filled, not overfilled";
        EXPECT_GE(w[4], 2 * w[0]) << "the path takes twice the name's share";
        EXPECT_LE(w[4], 2 * w[0] + 2);
    }
    // Fitted widths are not the user's: closing stores none, so the next
    // start fits the columns again.
    closeProgram();
    EXPECT_EQ(LoadStoredColumnWidths(), std::nullopt);
}

TEST_F(ResultsViewTest, AColumnTheUserDragsKeepsItsWidthAndIsStored) {
    ShowView(*app_, ViewId::Results);
    HWND lv = list();
    HWND header = ListView_GetHeader(lv);
    RECT name;
    ASSERT_TRUE(Header_GetItemRect(header, 0, &name));
    const int fitted = ListView_GetColumnWidth(lv, 0);
    // The user drags the border between "Name" and "Size" 40 pixels left.
    const int y = (name.top + name.bottom) / 2;
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(name.right - 1, y));
    SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(name.right - 41, y));
    SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(name.right - 41, y));
    PumpUntil([] { return true; });
    ASSERT_EQ(ListView_GetColumnWidth(lv, 0), fitted - 40);
    const std::array<int, kResultColumnCount> dragged = columnWidths(lv);

    SetWindowPos(app_->window, nullptr, 0, 0, 1600, 900, SWP_NOZORDER | SWP_NOMOVE);
    // Once the user has set a width, resizing the window no longer refits the columns.
    EXPECT_EQ(columnWidths(lv), dragged) << "the user's widths stay at any window size";
    closeProgram();
    EXPECT_EQ(LoadStoredColumnWidths(), dragged);
}

TEST_F(ResultsViewTest, StoredWidthsAreUsedAsTheyAreAndSavedOnClose) {
    // The program started by SetUp is closed first, so the widths saved next are what the
    // restarted program reads.
    closeProgram();
    const std::array<int, kResultColumnCount> stored{222, 100, 90, 100, 480};
    SaveColumnWidths(stored);
    startProgram();
    ShowView(*app_, ViewId::Results);
    HWND lv = list();
    EXPECT_EQ(columnWidths(lv), stored);
    SetWindowPos(app_->window, nullptr, 0, 0, 1600, 900, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(columnWidths(lv), stored) << "not fitted to the window";
    // A width changed through the control also counts as the user's and is stored on close.
    ListView_SetColumnWidth(lv, 4, 530);
    closeProgram();
    EXPECT_EQ(LoadStoredColumnWidths(), (std::array<int, kResultColumnCount>{222, 100, 90, 100, 530}));
}

}  // namespace
}  // namespace imagotwin
