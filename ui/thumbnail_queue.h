// The thumbnail requests of the results list and the two workers that serve
// them: newest request first (the rows just painted), one mutex and one
// condition variable around the queue, the result generation and the stop
// flag. Portable; the window supplies how a thumbnail is rendered and how a
// finished one reaches it (a posted message).
//
//   ThumbnailQueue queue(
//       [](const ThumbnailRequest& r) { std::vector<uint8_t> rgb; ...; return rgb; },
//       [hwnd](std::unique_ptr<ThumbnailRecord> t) { return post(hwnd, std::move(t)); });
//   uint64_t gen = queue.newGeneration();        // a new result is shown
//   queue.push(file, path, 40, 40);              // first push starts the workers
//   ...on arrival: if (queue.accepts(*record, fileCount)) use it; else drop it.
//   queue.stop();                                // window destruction
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace imagotwin {

struct ThumbnailRequest {
    uint64_t generation = 0;
    size_t fileIndex = 0;
    std::filesystem::path path;
    int32_t width = 0;
    int32_t height = 0;
};

// A finished thumbnail: width * height pixels of 3 bytes (red, green, blue),
// rows top to bottom without padding; empty when the file cannot be decoded.
struct ThumbnailRecord {
    uint64_t generation = 0;
    size_t fileIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    bool complete() const {
        return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3;
    }
};

class ThumbnailQueue {
public:
    // Runs on a worker, outside the lock.
    using Render = std::function<std::vector<uint8_t>(const ThumbnailRequest&)>;
    // Runs on a worker; returns false when the record could not be handed
    // over (it is freed then).
    using Deliver = std::function<bool(std::unique_ptr<ThumbnailRecord>)>;

    explicit ThumbnailQueue(Render render, Deliver deliver, int workerCount = 2);
    // Stops the workers; they are detached and finish on their own.
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // A new result: drops every waiting request and returns the new
    // generation, so thumbnails still on their way are refused on arrival.
    uint64_t newGeneration();
    uint64_t generation() const;

    // Queues a request of the current generation and wakes one worker. The
    // first push starts the workers. Ignored after stop().
    void push(size_t fileIndex, std::filesystem::path path, int32_t width, int32_t height);

    // Sets the stop flag and wakes every worker; a worker finishes the
    // thumbnail in hand and returns.
    void stop();

    // A record belongs to the shown result when its generation is the
    // current one and its file index lies within the result.
    bool accepts(const ThumbnailRecord& record, size_t fileCount) const;

    // Requests waiting and workers still running, for tests and diagnostics.
    size_t waiting() const;
    int runningWorkers() const;

private:
    struct Shared;
    static void workerLoop(const std::shared_ptr<Shared>& s);
    std::shared_ptr<Shared> shared_;
    int workerCount_;
};

}  // namespace imagotwin
