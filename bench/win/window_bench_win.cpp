// Two measurements of the desktop window, run under Wine by run-window-bench.sh:
//
//   window_bench startup FOLDERS
//     The program's own start-up work with a Settings.ini listing FOLDERS
//     folders: from the start of the program (StartProgram, the first step
//     of wWinMain) until every window of the start view has painted once.
//     One start per process, as a real start is.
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

// Dispatches until no window of this thread has anything left to paint.
void pumpUntilPainted() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (!(GetQueueStatus(QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE) >> 16)) break;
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
    const auto t0 = Clock::now();
    const double cpu0 = threadCpuMs();
    if (!StartProgram(app, GetModuleHandleW(nullptr), {}, SW_SHOWNORMAL)) return 1;
    pumpUntilPainted();
    const double ms = msSince(t0), cpu = threadCpuMs() - cpu0;
    std::printf("startup_ms %.1f cpu_ms %.1f folders %d\n", ms, cpu, folderCount);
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
