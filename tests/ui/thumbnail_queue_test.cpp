/*
 * Tests ThumbnailQueue with a fake renderer whose calls can be held back. Workers hands the queue
 * a render callback that waits at a gate until open() and a deliver callback that keeps the
 * records. Both callbacks share one mutex and condition variable with the test's wait helpers. A
 * test pushes a request, waits until a worker is inside render and queues more, then opens the
 * gate and inspects render order, generations and delivered records. Because the callbacks capture
 * the Workers object, finish() must stop the queue and see every worker return before that object
 * is destroyed.
 */
#include "ui/thumbnail_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <mutex>
#include <thread>

namespace imagotwin {
namespace {

using namespace std::chrono_literals;

// Renders behind a gate, so a test can hold the workers while it queues
// more requests, and records what was rendered and delivered.
class Workers {
public:
    // Counts the start and wakes waitInRender before blocking. After the gate opens, it records
    // the file index and returns width × height × 3 bytes, all set to the index's low byte, so a
    // delivered record can be matched to its file. The size_t casts keep the product out of int.
    ThumbnailQueue::Render render() {
        return [this](const ThumbnailRequest& r) {
            std::unique_lock<std::mutex> lock(m_);
            ++inRender_;
            cv_.notify_all();
            cv_.wait(lock, [&] { return open_; });
            rendered_.push_back(r.fileIndex);
            return std::vector<uint8_t>(size_t(r.width) * size_t(r.height) * 3, uint8_t(r.fileIndex));
        };
    }
    // Takes ownership of each record and wakes waitDelivered.
    ThumbnailQueue::Deliver deliver() {
        return [this](std::unique_ptr<ThumbnailRecord> t) {
            std::lock_guard<std::mutex> lock(m_);
            delivered_.push_back(std::move(t));
            cv_.notify_all();
            return true;
        };
    }
    // The gate opens once and stays open, so every later render passes straight through.
    void open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Waits (with a generous guard against a hang) until `n` renders began.
    bool waitInRender(size_t n) {
        std::unique_lock<std::mutex> lock(m_);
        // wait_for returns the predicate, which is false after 10 s, so a stalled queue fails an
        // ASSERT instead of hanging.
        return cv_.wait_for(lock, 10s, [&] { return inRender_ >= n; });
    }
    bool waitDelivered(size_t n) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, 10s, [&] { return delivered_.size() >= n; });
    }
    std::vector<size_t> rendered() {
        std::lock_guard<std::mutex> lock(m_);
        return rendered_;
    }
    // Moves the records out to the caller under the lock.
    std::vector<std::unique_ptr<ThumbnailRecord>> takeDelivered() {
        std::lock_guard<std::mutex> lock(m_);
        return std::move(delivered_);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    size_t inRender_ = 0;
    std::vector<size_t> rendered_;
    std::vector<std::unique_ptr<ThumbnailRecord>> delivered_;
};

// Stops the queue and waits until its workers returned, so none outlives
// the test's Workers.
void finish(ThumbnailQueue& queue, Workers& w) {
    // Stop comes before opening the gate so that the released workers find no request to take.
    // runningWorkers is then polled every millisecond for up to 10 s.
    queue.stop();
    w.open();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (queue.runningWorkers() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queue.runningWorkers(), 0);
}

TEST(ThumbnailQueue, ServesTheNewestRequestFirst) {
    Workers w;
    // There is one worker. Request 0 holds it at the gate while 1, 2 and 3 queue up; once the gate
    // opens the newest is taken first, giving 0, 3, 2, 1.
    ThumbnailQueue queue(w.render(), w.deliver(), 1);
    queue.push(0, "a.jpg", 4, 3);
    ASSERT_TRUE(w.waitInRender(1));
    for (size_t i = 1; i <= 3; ++i) queue.push(i, "b.jpg", 4, 3);
    w.open();
    ASSERT_TRUE(w.waitDelivered(4));
    EXPECT_EQ(w.rendered(), (std::vector<size_t>{0, 3, 2, 1}));
    for (const auto& t : w.takeDelivered()) {
        EXPECT_TRUE(t->complete());
        EXPECT_EQ(t->rgb[0], uint8_t(t->fileIndex));
        // Each record is whole and its first byte is its file index; with 4 files in the result,
        // it is accepted.
        EXPECT_TRUE(queue.accepts(*t, 4));
    }
    finish(queue, w);
}

TEST(ThumbnailQueue, ANewResultDropsWaitingAndRefusesLateThumbnails) {
    Workers w;
    ThumbnailQueue queue(w.render(), w.deliver(), 1);
    const uint64_t first = queue.generation();
    // File 0 is in render under the first generation when newGeneration drops files 1 and 2 from
    // the waiting list. The new file 0 is then rendered under the second generation.
    queue.push(0, "old.jpg", 2, 2);
    ASSERT_TRUE(w.waitInRender(1));
    queue.push(1, "old.jpg", 2, 2);
    queue.push(2, "old.jpg", 2, 2);
    const uint64_t second = queue.newGeneration();
    EXPECT_GT(second, first);
    EXPECT_EQ(queue.waiting(), 0u);
    queue.push(0, "new.jpg", 2, 2);
    w.open();
    ASSERT_TRUE(w.waitDelivered(2));
    EXPECT_EQ(w.rendered(), (std::vector<size_t>{0, 0})) << "files 1 and 2 of the old result never rendered";
    const auto delivered = w.takeDelivered();
    EXPECT_EQ(delivered[0]->generation, first);
    // A record from the old generation is refused. A current one is refused when its index 0 is
    // not below the file count 0.
    EXPECT_FALSE(queue.accepts(*delivered[0], 3)) << "the old result's thumbnail arrives late";
    EXPECT_EQ(delivered[1]->generation, second);
    EXPECT_TRUE(queue.accepts(*delivered[1], 3));
    EXPECT_FALSE(queue.accepts(*delivered[1], 0)) << "file index outside the result";
    finish(queue, w);
}

TEST(ThumbnailQueue, TwoWorkersStartWithTheFirstRequestAndStopOnTheFlag) {
    Workers w;
    // Without a worker count, two workers start, and only with the first push.
    ThumbnailQueue queue(w.render(), w.deliver());
    EXPECT_EQ(queue.runningWorkers(), 0);
    queue.push(0, "a.jpg", 1, 1);
    EXPECT_EQ(queue.runningWorkers(), 2);
    queue.push(1, "b.jpg", 1, 1);
    ASSERT_TRUE(w.waitInRender(2)) << "both workers busy at once";
    queue.push(2, "c.jpg", 1, 1);
    // Request 2 is still waiting at stop and is dropped, and the push after stop is not queued, so
    // only 0 and 1, already in render, finish. Sorting removes whatever order the two workers
    // happen to finish in.
    queue.stop();
    EXPECT_EQ(queue.waiting(), 0u);
    queue.push(3, "d.jpg", 1, 1);
    EXPECT_EQ(queue.waiting(), 0u) << "no request is taken after stop";
    finish(queue, w);
    auto rendered = w.rendered();
    std::sort(rendered.begin(), rendered.end());
    EXPECT_EQ(rendered, (std::vector<size_t>{0, 1})) << "only the thumbnails in hand are finished";
}

TEST(ThumbnailQueue, ARecordIsCompleteOnlyWithEveryPixel) {
    struct Case {
        const char* name;
        int32_t w, h;
        size_t bytes;
        bool complete;
    };
    // A 4 × 3 record needs 4 × 3 × 3 = 36 bytes, so 0 or 35 bytes are incomplete. A zero width is
    // incomplete even though 0 bytes then equal 0 × 3 × 3.
    const Case cases[] = {
        {"exact size", 4, 3, 36, true},
        {"undecodable file: empty buffer", 4, 3, 0, false},
        {"one byte short", 4, 3, 35, false},
        {"zero width", 0, 3, 0, false},
    };
    for (const Case& c : cases) {
        ThumbnailRecord r;
        r.width = c.w;
        r.height = c.h;
        r.rgb.resize(c.bytes);
        EXPECT_EQ(r.complete(), c.complete) << c.name;
    }
}

}  // namespace
}  // namespace imagotwin
