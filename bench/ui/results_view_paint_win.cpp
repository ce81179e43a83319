// Times the results view in the real window (Windows, or Wine under Xvfb):
//   1. a result of 100,000 files in 10,000 groups, from the completion
//      message to the first painted page, and one page of scrolling;
//   2. thumbnails per second of the two workers on the images of a folder
//      (the bundled sample), shown ten times over as ten new results.
//
//   results_view_paint_bench.exe [FOLDER]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "results/display_rows.h"
#include "ui/app.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/results_view.h"
#include "ui/results_view_ids.h"
#include "ui/settings_win.h"

using namespace imagotwin;
namespace fs = std::filesystem;

namespace {

// Reads the performance counter and divides by its frequency, so the difference of two calls is
// elapsed wall time in milliseconds.
double nowMs() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Dispatches whatever this thread has queued and returns as soon as the queue is empty, without
// waiting for more.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Builds 10,000 groups of ten consecutive files: group g holds files g*10 to g*10+9, with the
// first scoring 100 and the rest 90. Sizes are 100000 + (i*37 % 5000000), e.g. file 2 gets 100074.
std::unique_ptr<SearchOutcome> largeOutcome() {
    auto o = std::make_unique<SearchOutcome>();
    const size_t files = 100000, groups = 10000;
    for (size_t i = 0; i < files; ++i)
        o->result.files.push_back({fs::path(L"C:\\no such folder\\IMG_" + std::to_wstring(i) + L".jpg"),
                                   100000 + i * 37 % 5000000, 0, 1920, 1080});
    for (size_t g = 0; g < groups; ++g) {
        std::vector<GroupMember> group;
        for (size_t k = 0; k < files / groups; ++k) group.push_back({g * (files / groups) + k, k ? 90.0f : 100.0f});
        o->result.groups.push_back(group);
    }
    o->algo = "dhash";
    return o;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    AppSettings settings;
    // The settings file is written before StartProgram, so it is on disk before the program
    // starts.
    settings.cache = false;
    SaveSettings(SettingsFilePath(), settings, nullptr);
    App app;
    if (!StartProgram(app, GetModuleHandleW(nullptr), {}, SW_SHOWNORMAL)) return 1;
    SetWindowPos(app.window, nullptr, 0, 0, 1100, 780, SWP_NOZORDER | SWP_NOMOVE);
    pump();
    HWND list = GetDlgItem(app.window, kResultsListControlId);

    // Each of the three rounds sends a fresh outcome, so rounds two and three replace a result
    // that is already shown.
    for (int round = 0; round < 3; ++round) {
        auto outcome = largeOutcome();
        {
            // Times BuildDisplayRows alone in its own scope, so it can be compared with the full
            // completion-to-paint time below; the rows are dropped at the closing brace.
            const ResultViewState state(outcome->result.files.size());
            const double b0 = nowMs();
            const DisplayRows rows = BuildDisplayRows(outcome->result, state, SortMode::Groups, false);
            std::printf("100000 rows: display rows alone %.1f ms\n", nowMs() - b0);
        }
        const double t0 = nowMs();
        // SendMessageW returns only after the window has handled the completion message. After
        // release this function no longer deletes the outcome.
        SendMessageW(app.window, kSearchDoneMessage, 0, reinterpret_cast<LPARAM>(outcome.release()));
        // UpdateWindow paints any invalid area before returning, so t1 includes the first painted
        // page of both the window and the list.
        UpdateWindow(app.window);
        UpdateWindow(list);
        const double t1 = nowMs();
        // Fifty page-downs, each painted at once, are averaged into one per-page figure.
        const int pages = 50;
        for (int p = 0; p < pages; ++p) {
            SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
            UpdateWindow(list);
        }
        const double t2 = nowMs();
        std::printf("100000 rows: completion to first painted page %.1f ms, one page of scrolling %.2f ms (%d rows/page)\n",
                    t1 - t0, (t2 - t1) / pages, ListView_GetCountPerPage(list));
        pump();
    }

    // The thumbnail measurement runs only when a folder is given.
    if (argc > 1) {
        std::vector<fs::path> images;
        for (const auto& e : fs::recursive_directory_iterator(argv[1]))
            if (e.is_regular_file() && e.path().extension() != L".md") images.push_back(e.path());
        // All rows on one page, so every row asks for its thumbnail at once.
        SetWindowPos(app.window, nullptr, 0, 0, 1100, 160 + 44 * int(images.size()), SWP_NOZORDER | SWP_NOMOVE);
        const int rounds = 10;
        size_t done = 0;
        const double t0 = nowMs();
        for (int round = 0; round < rounds; ++round) {
            auto o = std::make_unique<SearchOutcome>();
            std::vector<GroupMember> group;
            for (size_t i = 0; i < images.size(); ++i) {
                o->result.files.push_back({images[i], 0, 0, 0, 0});
                group.push_back({i, i ? 90.0f : 100.0f});
            }
            o->result.groups = {group};
            o->algo = "dhash";
            SendMessageW(app.window, kSearchDoneMessage, 0, reinterpret_cast<LPARAM>(o.release()));
            UpdateWindow(list);
            for (;;) {
                pump();
                size_t arrived = 0;
                // A row counts as arrived once ResultThumbnailSlot gives a non-negative slot.
                // Between checks, MsgWaitForMultipleObjects sleeps up to 5 ms or until input
                // arrives, so the loop does not spin.
                for (size_t i = 0; i < images.size(); ++i) arrived += ResultThumbnailSlot(app, i) >= 0;
                if (arrived == images.size()) break;
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
            done += images.size();
        }
        // For example, 20 images over 10 rounds gives done = 200; in 4 s that prints 50 per
        // second.
        const double seconds = (nowMs() - t0) / 1000.0;
        std::printf("thumbnails: %zu in %.2f s, %.1f per second (%zu images, %d rounds)\n", done, seconds,
                    double(done) / seconds, images.size(), rounds);
    }
    // Pumping after DestroyWindow dispatches the messages the destruction queued before EndProgram
    // runs.
    DestroyWindow(app.window);
    pump();
    EndProgram(app);
    return 0;
}
