/*
 * Checks progressLine, which turns the German phase keys passed to it into English lines with
 * counts, rate and elapsed time. It also checks ProgressMonitor in both modes: when not live it
 * draws nothing but records when analysis started and ended, and when live it draws lines on the
 * error stream and blanks the last one on stop.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace imagotwin::cli {
namespace {

TEST(ProgressLine, EnglishPhaseCountsRateAndElapsedTime) {
    struct Case {
        const char* key;
        uint64_t done, total;
        double phaseSeconds, totalSeconds;
        const char* line;
    };
    // Reading of the expected lines: the rate is done / phaseSeconds, e.g. 1200 / 3.0 = 400
    // files/s and 500 / 2.0 = 250 images/s, and no rate appears for 3 done in 0.1 s or with 0
    // done. The clock uses totalSeconds cut to whole seconds: 61.0 gives 1:01 and 125.9 gives
    // 2:05.
    const Case cases[] = {
        {nullptr, 0, 0, 0.0, 0.1, "Starting  0:00"},
        {"Suche Dateien", 0, 0, 0.5, 0.5, "Finding files  0:00"},
        {"Analysiere", 1200, 2000, 3.0, 3.4, "Analysing  1200/2000  400 files/s  0:03"},
        {"Analysiere", 3, 2000, 0.1, 0.1, "Analysing  3/2000  0:00"},
        {"Index", 0, 2300, 0.3, 61.0, "Indexing  0/2300  1:01"},
        {"Vergleiche", 500, 2300, 2.0, 125.9, "Comparing  500/2300  250 images/s  2:05"},
        {"Gruppiere", 0, 10, 0.0, 1.0, "Grouping  0/10  0:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressLine(c.key, c.done, c.total, c.phaseSeconds, c.totalSeconds), c.line) << c.line;
}

TEST(ProgressMonitor, DrawsNothingWhenNotLiveAndTimesTheAnalysis) {
    std::ostringstream err;
    ProgressMonitor monitor(err, false);
    EXPECT_FALSE(monitor.sawAnalysis());
    monitor.report("Suche Dateien", 0, 0);
    monitor.report("Analysiere", 1, 2);
    monitor.report("Analysiere", 2, 2);
    monitor.report("Vergleiche", 2, 2);
    monitor.stop();
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(monitor.sawAnalysis());
    // The analysis times must be ordered: first analysis, then last analysis, then the total.
    EXPECT_LE(monitor.secondsToFirstAnalysis(), monitor.secondsToLastAnalysis());
    EXPECT_LE(monitor.secondsToLastAnalysis(), monitor.secondsTotal());
}

TEST(ProgressMonitor, LiveDisplayEndsWithACleanLine) {
    std::ostringstream err;
    {
        ProgressMonitor monitor(err, true);
        monitor.report("Analysiere", 5, 10);
        // The wait gives the live display time to draw the reported state before stop() is called.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        monitor.stop();
    }
    const std::string s = err.str();
    EXPECT_NE(s.find("\rAnalysing  5/10"), std::string::npos) << s;
    ASSERT_FALSE(s.empty());
    // The final carriage return shows that stop() blanks the progress line, so later output starts
    // on a clean line.
    EXPECT_EQ(s.back(), '\r') << "the last thing drawn blanks the line";
}

}  // namespace
}  // namespace imagotwin::cli
