/*
 * Renders thumbnails on a small pool of detached threads that serve a last-in-first-out request
 * list. The queue, its stop flag and its generation counter sit in one Shared block, guarded by
 * one mutex and one condition variable. Each worker holds its own shared_ptr to that block, so the
 * block outlives the ThumbnailQueue object. The first push() starts the workers. Each request is
 * stamped with the current generation, and that stamp travels into the record, so accepts() can
 * refuse records that belong to an earlier result.
 */
#include "ui/thumbnail_queue.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace imagotwin {

// Everything the detached workers touch, kept alive by each of them, so the
// queue object may go away while a worker is still rendering.
struct ThumbnailQueue::Shared {
    Render render;
    Deliver deliver;
    mutable std::mutex lock;
    std::condition_variable wake;
    // Workers pop from the back, so the request pushed last is served first.
    std::vector<ThumbnailRequest> requests;  // taken from the back
    // Starts at 1 and only grows, so a default ThumbnailRecord with generation 0 is never
    // accepted.
    uint64_t generation = 1;
    bool stopping = false;
    bool started = false;
    // Set to workerCount_ when the workers are launched, then lowered by each thread that fails to
    // start or that exits on stop.
    int running = 0;
};

ThumbnailQueue::ThumbnailQueue(Render render, Deliver deliver, int workerCount)
    : shared_(std::make_shared<Shared>()), workerCount_(workerCount < 1 ? 1 : workerCount) {
    shared_->render = std::move(render);
    shared_->deliver = std::move(deliver);
}

ThumbnailQueue::~ThumbnailQueue() { stop(); }

uint64_t ThumbnailQueue::newGeneration() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->requests.clear();
    return ++shared_->generation;
}

uint64_t ThumbnailQueue::generation() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->generation;
}

void ThumbnailQueue::push(size_t fileIndex, std::filesystem::path path, int32_t width, int32_t height) {
    bool start = false;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        // Once stop() has run, requests are dropped and no workers are launched.
        if (shared_->stopping) return;
        shared_->requests.push_back({shared_->generation, fileIndex, std::move(path), width, height});
        if (!shared_->started) {
            shared_->started = true;
            // Set before the threads exist, so a failed launch in the catch below can lower it
            // again.
            shared_->running = workerCount_;
            start = true;
        }
    }
    if (start) {
        for (int i = 0; i < workerCount_; ++i) {
            try {
                std::thread([s = shared_] { workerLoop(s); }).detach();
            } catch (const std::system_error&) {
                // No thread: the rows keep their placeholder.
                std::lock_guard<std::mutex> guard(shared_->lock);
                --shared_->running;
            }
        }
    }
    // One request was added, so one worker is woken. This runs after the lock is released.
    shared_->wake.notify_one();
}

void ThumbnailQueue::stop() {
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->stopping = true;
        // Clearing the list means no worker picks up new work. A worker already inside render
        // still calls deliver before it sees the flag.
        shared_->requests.clear();
    }
    shared_->wake.notify_all();
}

bool ThumbnailQueue::accepts(const ThumbnailRecord& record, size_t fileCount) const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    // Example: after newGeneration() returns 3, a record stamped 2 is refused, and so is a record
    // of generation 3 whose fileIndex is 5 when fileCount is 5.
    return record.generation == shared_->generation && record.fileIndex < fileCount;
}

size_t ThumbnailQueue::waiting() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->requests.size();
}

int ThumbnailQueue::runningWorkers() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->running;
}

void ThumbnailQueue::workerLoop(const std::shared_ptr<Shared>& s) {
    for (;;) {
        ThumbnailRequest request;
        {
            std::unique_lock<std::mutex> guard(s->lock);
            // The stop flag is tested before the list, so requests still waiting at stop are never
            // rendered.
            s->wake.wait(guard, [&] { return s->stopping || !s->requests.empty(); });
            if (s->stopping) {
                --s->running;
                return;
            }
            request = std::move(s->requests.back());
            s->requests.pop_back();
        }
        auto record = std::make_unique<ThumbnailRecord>();
        record->generation = request.generation;
        record->fileIndex = request.fileIndex;
        record->width = request.width;
        record->height = request.height;
        // render and deliver run without the lock. deliver's bool result is not checked here.
        record->rgb = s->render(request);
        s->deliver(std::move(record));
    }
}

}  // namespace imagotwin
