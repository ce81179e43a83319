// The engine's only way of spreading work over threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace imagotwin {

// Runs body(i) for every i in [0, count) on `workers` threads (the calling
// thread is one of them), handing out one index at a time so that a slow item
// holds up only its own thread. The cancel flag is tested before every item.
// With workers <= 1 no thread is started and the items run in index order.
// If the system refuses to start a thread, the threads already running
// (at least the calling one) share the work.
void parallelFor(uint64_t count, unsigned workers, const std::atomic<bool>& cancel,
                 const std::function<void(uint64_t)>& body);

// The number of hardware threads, at least 1.
unsigned hardwareThreads();

}  // namespace imagotwin
