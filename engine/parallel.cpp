/*
 * Implements parallelFor with a shared atomic counter: every thread, the caller included, takes
 * the next index until count is reached or cancel is set. hardwareThreads gives the default worker
 * count.
 */
#include "engine/parallel.h"

#include <system_error>
#include <thread>
#include <vector>

namespace imagotwin {

unsigned hardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void parallelFor(uint64_t count, unsigned workers, const std::atomic<bool>& cancel,
                 const std::function<void(uint64_t)>& body) {
    std::atomic<uint64_t> next{0};
    const auto work = [&] {
        for (;;) {
            if (cancel.load(std::memory_order_relaxed)) return;
            // Each index is handed out exactly once, and the joins below make the items' results
            // visible to the caller.
            const uint64_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            body(i);
        }
    };
    std::vector<std::thread> threads;
    if (workers > 1 && count > 1) {
        // Example: 8 workers and 3 items start 2 extra threads.
        const uint64_t extra = std::min<uint64_t>(workers - 1, count - 1);
        threads.reserve(extra);
        try {
            for (uint64_t t = 0; t < extra; ++t) threads.emplace_back(work);
        } catch (...) {
            // Fewer threads than asked for: the ones running take all items.
        }
    }
    work();
    for (auto& t : threads) t.join();
}

}  // namespace imagotwin
