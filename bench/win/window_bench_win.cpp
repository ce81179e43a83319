// Two measurements of the desktop window, run under Wine by run-window-bench.sh:
//
//   window_bench startup FOLDERS
//     The program's own start-up work with a Settings.ini listing FOLDERS
//     folders: from the start of the program (StartProgram, the first step
//     of wWinMain) until every window of the start view has painted once.
//     One start per process, as a real start is. Prints the total, then one
//     "step" line per start-up step (wall and window-thread CPU milliseconds
//     since the start, from the program's start-up hook), then the time until
//     the window's idle-time work is done, then what showing each other view
//     for the first time costs.
//
//   window_bench responsiveness IMAGES
//     A search over IMAGES generated pictures, while a second thread sends
//     the window WM_NULL every 20 ms and times each answer: the window
//     thread must never wait on the search.
//
// The folders and pictures go to a scratch folder that is removed at the end.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"
#include "common/test_images.h"
#include "ui/app.h"
#include "ui/main_window.h"
#include "ui/settings_win.h"
#include "ui/start_view_ids.h"

namespace {

using namespace imagotwin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// CPU time of this thread: what the window thread itself spent, whatever
// else the machine was busy with.
double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The start-up hook's marks: step name, wall and CPU milliseconds since the start.
struct StepMark {
    const char* name;
    double wallMs, cpuMs;
};
Clock::time_point g_startWall;
double g_startCpu = 0;
std::vector<StepMark> g_marks;

void markStep(const char* name) { g_marks.push_back({name, msSince(g_startWall), threadCpuMs() - g_startCpu}); }

// Dispatches until no window of this thread has anything left to paint.
// Timer messages stay queued: they come after every paint in a real message
// loop too, and the window keeps its idle-time work for them.
void pumpUntilPainted() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int startup(int folderCount) {
    testing::TempFolder scratch;
    AppSettings settings;
    settings.cache = false;
    for (int i = 0; i < folderCount; ++i) {
        fs::path folder = scratch / (L"Folder " + std::to_wstring(i));
        fs::create_directories(folder);
        settings.folders.push_back(folder.wstring());
    }
    std::error_code ec;
    fs::remove(SettingsFilePath(), ec);
    SaveSettings(SettingsFilePath(), settings, nullptr);

    App app;
    g_marks.reserve(64);
    SetStartupStepHook(markStep);
    g_startWall = Clock::now();
    g_startCpu = threadCpuMs();
    if (!StartProgram(app, GetModuleHandleW(nullptr), {}, SW_SHOWNORMAL)) return 1;
    pumpUntilPainted();
    const double ms = msSince(g_startWall), cpu = threadCpuMs() - g_startCpu;
    std::printf("startup_ms %.1f cpu_ms %.1f folders %d\n", ms, cpu, folderCount);
    double last = 0;
    for (const StepMark& m : g_marks) {
        std::printf("step %6.1f %6.1f %6.1f  %s\n", m.wallMs, m.wallMs - last, m.cpuMs, m.name);
        last = m.wallMs;
    }
    std::printf("step %6.1f %6.1f %6.1f  %s\n", ms, ms - last, cpu, "first paint done");

    // Whatever the window leaves for idle time runs from timers, after the
    // paints; it is done when no timer fires for 200 ms. Its steps mark too.
    const size_t before = g_marks.size();
    for (Clock::time_point quiet = Clock::now(); msSince(quiet) < 200;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == WM_TIMER) quiet = Clock::now();
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    for (size_t i = before; i < g_marks.size(); ++i)
        std::printf("step %6.1f %6.1f %6.1f  %s\n", g_marks[i].wallMs,
                    g_marks[i].wallMs - (i > 0 ? g_marks[i - 1].wallMs : 0), g_marks[i].cpuMs, g_marks[i].name);
    std::printf("idle_done_ms %.1f cpu_ms %.1f\n",
                g_marks.size() > before ? g_marks.back().wallMs : ms, threadCpuMs() - g_startCpu);

    // The first show of each other view, as the user's first click on its link.
    for (ViewId view : {ViewId::Settings, ViewId::Info, ViewId::Results}) {
        const auto v0 = Clock::now();
        const double c0 = threadCpuMs();
        ShowView(app, view);
        pumpUntilPainted();
        std::printf("first_show view %d wall_ms %.1f cpu_ms %.1f\n", static_cast<int>(view), msSince(v0),
                    threadCpuMs() - c0);
    }
    SetStartupStepHook(nullptr);
    DestroyWindow(app.window);
    EndProgram(app);
    return 0;
}

int responsiveness(int imageCount) {
    testing::TempFolder scratch;
    const fs::path folder = scratch / L"pictures";
    for (int i = 0; i < imageCount; ++i) {
        // Every tenth picture has a copy, so the search ends with groups.
        const auto picture = testing::blobs(64, 64, static_cast<uint32_t>(i - i % 10 / 9));
        testing::writeBmp(folder / (std::to_wstring(i) + L".bmp"), picture);
    }
    AppSettings settings;
    settings.cache = false;
    settings.folders = {folder.wstring()};
    std::error_code ec;
    fs::remove(SettingsFilePath(), ec);
    SaveSettings(SettingsFilePath(), settings, nullptr);

    App app;
    if (!StartProgram(app, GetModuleHandleW(nullptr), {}, SW_SHOWNORMAL)) return 1;
    pumpUntilPainted();

    std::vector<double> latencies;
    std::atomic<bool> stop{false}, pingerDone{false};
    const HWND window = app.window;
    std::thread pinger([&] {
        while (!stop) {
            const auto t0 = Clock::now();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            latencies.push_back(msSince(t0));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pingerDone = true;
    });

    const auto t0 = Clock::now();
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kSearchButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, kSearchButtonId)));
    const double startMs = msSince(t0);  // the click: settings saved, thread started
    // How long the window thread itself spends on one message: the answer
    // times above also hold the machine's scheduling delays.
    double longestDispatchMs = 0;
    MSG msg;
    while (app.run->running && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        const auto d0 = Clock::now();
        DispatchMessageW(&msg);
        longestDispatchMs = std::max(longestDispatchMs, msSince(d0));
    }
    const double searchMs = msSince(t0);
    stop = true;
    // The pinger's last message needs this thread to answer it.
    while (!pingerDone) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(1);
    }
    pinger.join();

    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    std::printf("images %d search_ms %.0f groups %zu pings %zu median_ms %.2f p99_ms %.2f max_ms %.2f "
                "click_ms %.2f longest_dispatch_ms %.2f\n",
                imageCount, searchMs, app.shown ? app.shown->result.groups.size() : size_t(0), latencies.size(),
                at(0.5), at(0.99), latencies.back(), startMs, longestDispatchMs);
    DestroyWindow(app.window);
    EndProgram(app);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    const int count = argc > 2 ? _wtoi(argv[2]) : 0;
    if (mode == L"startup") return startup(count > 0 ? count : 100);
    if (mode == L"responsiveness") return responsiveness(count > 0 ? count : 5000);
    std::fprintf(stderr, "usage: window_bench startup [FOLDERS] | responsiveness [IMAGES]\n");
    return 2;
}
