/*
 * Tests parallelFor, which calls a function once for each index below a count, spread over a
 * number of workers and halted through a shared cancel flag. With one worker the calls run in
 * index order on the calling thread. The first and last tests rely on that to check the exact
 * order and the exact point where cancelling stops.
 */
#include "engine/parallel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace imagotwin {
namespace {

TEST(ParallelFor, OneWorkerRunsInIndexOrderOnTheCallingThread) {
    std::atomic<bool> cancel{false};
    std::vector<uint64_t> order;
    bool sameThread = true;
    const auto caller = std::this_thread::get_id();
    parallelFor(50, 1, cancel, [&](uint64_t i) {
        order.push_back(i);
        sameThread = sameThread && std::this_thread::get_id() == caller;
    });
    ASSERT_EQ(order.size(), 50u);
    for (uint64_t i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(sameThread);
}

TEST(ParallelFor, EveryIndexRunsOnceOnAnyWorkerCount) {
    // Zero workers and zero items are included. Each index must be seen exactly once, and the
    // counters are atomic because calls may run on other threads.
    for (const unsigned workers : {0u, 1u, 2u, 4u, 16u}) {
        for (const uint64_t count : {uint64_t(0), uint64_t(1), uint64_t(3), uint64_t(1000)}) {
            std::atomic<bool> cancel{false};
            std::vector<std::atomic<int>> seen(count);
            parallelFor(count, workers, cancel, [&](uint64_t i) { seen[i].fetch_add(1); });
            for (uint64_t i = 0; i < count; ++i)
                EXPECT_EQ(seen[i].load(), 1) << "workers " << workers << " count " << count << " index " << i;
        }
    }
}

TEST(ParallelFor, CancelStopsHandingOutItems) {
    std::atomic<bool> cancel{false};
    std::vector<uint64_t> ran;
    parallelFor(100, 1, cancel, [&](uint64_t i) {
        ran.push_back(i);
        // The flag is checked before each item is handed out, so setting it during item 3 lets 3
        // finish and stops at 4.
        if (i == 3) cancel = true;
    });
    EXPECT_EQ(ran, (std::vector<uint64_t>{0, 1, 2, 3}));

    std::atomic<int> calls{0};
    // The flag is still set from the run above, so no item is handed out to any of the four
    // workers.
    parallelFor(100, 4, cancel, [&](uint64_t) { ++calls; });  // already set: nothing runs
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace imagotwin
