// Progress of a running search as the command line shows it. The engine's
// workers report into atomics (the sink is called from many threads at once);
// a display thread samples them ten times a second and redraws one line on
// standard error. The same reports give the phase times of --timings.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace imagotwin::cli {

// English label of an engine phase key ("Analysiere" -> "Analysing").
std::string phaseLabel(const char* phaseKey);

// "Analysing  1200/2000  412 files/s  0:03"
std::string progressLine(const char* phaseKey, uint64_t done, uint64_t total, double phaseSeconds,
                         double totalSeconds);

class ProgressMonitor {
public:
    using Clock = std::chrono::steady_clock;

    // With `live` a display thread draws on `err` until stop().
    ProgressMonitor(std::ostream& err, bool live);
    ~ProgressMonitor();
    ProgressMonitor(const ProgressMonitor&) = delete;
    ProgressMonitor& operator=(const ProgressMonitor&) = delete;

    // The engine's sink; safe to call from any thread.
    void report(const char* phaseKey, uint64_t done, uint64_t total);

    // Ends the display and clears the line.
    void stop();

    // Seconds from construction to the first analysis report, to the last
    // analysis report, and to stop().
    double secondsToFirstAnalysis() const;
    double secondsToLastAnalysis() const;
    double secondsTotal() const;
    bool sawAnalysis() const { return firstAnalysis_.load() != 0; }

private:
    void draw();
    double since(int64_t ticks) const;
    int64_t now() const;

    std::ostream& err_;
    const Clock::time_point start_ = Clock::now();
    std::atomic<const char*> phase_{nullptr};
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<int64_t> firstAnalysis_{0};  // ticks since start_, 0 = none yet
    std::atomic<int64_t> lastAnalysis_{0};
    int64_t end_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
    size_t shownWidth_ = 0;
};

}  // namespace imagotwin::cli
