/*
 * Turns the engine's progress reports into a one-line display and phase timings. report runs on
 * worker threads and only stores atomics. When live, a display thread in draw wakes every 100 ms,
 * or when stop notifies it, and rewrites the line in place with '\r'. stop records the end time,
 * ends and joins the thread and clears the line; the destructor calls it, and a second call keeps
 * the first end time. All times are steady-clock ticks counted from construction.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace imagotwin::cli {

std::string phaseLabel(const char* key) {
    // A null key means no phase has been reported yet.
    if (!key) return "Starting";
    static const struct {
        const char* key;
        const char* label;
    } labels[] = {{"Suche Dateien", "Finding files"}, {"Analysiere", "Analysing"},
                  {"Index", "Indexing"},              {"Vergleiche", "Comparing"},
                  {"Gruppiere", "Grouping"}};
    // Keys are compared by content; an unknown key is shown as it is.
    for (const auto& l : labels)
        if (std::strcmp(key, l.key) == 0) return l.label;
    return key;
}

std::string progressLine(const char* key, uint64_t done, uint64_t total, double phaseSeconds,
                         double totalSeconds) {
    std::string line = phaseLabel(key);
    char buf[96];
    // A total of 0 means the count is unknown, so the line shows just the label and the elapsed
    // time.
    if (total > 0) {
        std::snprintf(buf, sizeof buf, "  %llu/%llu", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
        line += buf;
        if (phaseSeconds > 0.2 && done > 0) {
            const char* unit = key && std::strcmp(key, "Analysiere") == 0 ? "files/s" : "images/s";
            // The rate covers the current phase only: 1200 done in 3 s shows "400 files/s".
            std::snprintf(buf, sizeof buf, "  %.0f %s", double(done) / phaseSeconds, unit);
            line += buf;
        }
    }
    // Whole seconds, truncated: 125.7 s shows "2:05".
    const long long s = static_cast<long long>(totalSeconds);
    std::snprintf(buf, sizeof buf, "  %lld:%02lld", s / 60, s % 60);
    line += buf;
    return line;
}

ProgressMonitor::ProgressMonitor(std::ostream& err, bool live) : err_(err) {
    if (live) thread_ = std::thread([this] { draw(); });
}

ProgressMonitor::~ProgressMonitor() { stop(); }

int64_t ProgressMonitor::now() const {
    // At least 1, so that 0 can mean "not yet".
    return std::max<int64_t>(1, (Clock::now() - start_).count());
}

double ProgressMonitor::since(int64_t ticks) const {
    return std::chrono::duration<double>(Clock::duration(ticks)).count();
}

void ProgressMonitor::report(const char* key, uint64_t done, uint64_t total) {
    phase_.store(key);
    done_.store(done);
    total_.store(total);
    if (key && std::strcmp(key, "Analysiere") == 0) {
        const int64_t t = now();
        int64_t expected = 0;
        // Succeeds only while the value is still 0, so only the first analysis report sets it.
        firstAnalysis_.compare_exchange_strong(expected, t);
        // Reports arrive in completion order from several threads; keep the latest.
        int64_t last = lastAnalysis_.load();
        // Retries while another thread has changed the value, and stops once the stored time is at
        // least t.
        while (last < t && !lastAnalysis_.compare_exchange_weak(last, t)) {
        }
    }
}

void ProgressMonitor::draw() {
    const char* shownPhase = nullptr;
    Clock::time_point phaseStart = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Wakes after 100 ms or when stop notifies, and rechecks stopping_ so that a stop ends the
        // loop without drawing again.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (stopping_) break;
        const char* key = phase_.load();
        // Phases are told apart by pointer, and the phase start is reset so the rate counts only
        // this phase's time.
        if (key != shownPhase) {
            shownPhase = key;
            phaseStart = Clock::now();
        }
        const auto t = Clock::now();
        std::string line = progressLine(key, done_.load(), total_.load(),
                                        std::chrono::duration<double>(t - phaseStart).count(),
                                        std::chrono::duration<double>(t - start_).count());
        const size_t width = line.size();
        // Pad over what the previous, longer line left behind.
        if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
        shownWidth_ = width;
        err_ << '\r' << line << std::flush;
    }
    // Blanks the last line and returns the cursor, so later output starts on a clean line.
    if (shownWidth_ > 0) err_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
}

void ProgressMonitor::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set only once, so the destructor's stop after an explicit one keeps the first end time.
        if (end_ == 0) end_ = now();
        stopping_ = true;
    }
    wake_.notify_all();
    // Without `live` no thread was started, so there is nothing to join.
    if (thread_.joinable()) thread_.join();
}

double ProgressMonitor::secondsToFirstAnalysis() const { return since(firstAnalysis_.load()); }
double ProgressMonitor::secondsToLastAnalysis() const { return since(lastAnalysis_.load()); }
double ProgressMonitor::secondsTotal() const { return since(end_); }

}  // namespace imagotwin::cli
