// The platform-independent half of image input: reading files, the size
// limits, the thumbnail layout and the stb_image fallbacks of both decoders.
#include <algorithm>
#include <cstring>
#include <chrono>

#include "imaging/area_reducer.h"
#include "imaging/decode.h"
#include "imaging/decode_internal.h"

namespace imagotwin {

// Both sides are checked against kMaxImageSide before the product is taken in int64_t, so the area
// test cannot overflow; a zero or negative side fails.
bool imageSizeAllowed(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

bool DecodeBudget::acquire(int64_t bytes, const std::atomic<bool>* cancel) {
    // A negative request, or one larger than the whole capacity, fails at once, since waiting
    // could never make room for it.
    if (bytes < 0 || bytes > capacity_) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // Releases wake the waiters; the timeout only notices a cancel flag that
    // was set while nothing was released.
    while (capacity_ - used_ < bytes) {
        if (cancel && cancel->load()) return false;
        // The 50 ms wake-up lets a cancel set during a long wait end it even when no release
        // arrives.
        freed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    used_ += bytes;
    // peak_ keeps the highest amount held at once across all callers, which peak() reports.
    peak_ = std::max(peak_, used_);
    return true;
}

void DecodeBudget::release(int64_t bytes) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
    }
    // The lock is dropped before the notify, so woken waiters can take the mutex at once.
    freed_.notify_all();
}

int64_t DecodeBudget::peak() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

size_t readBufferSize(size_t chunkSize, uint64_t fileSize) {
    constexpr uint64_t kFloor = 64 * 1024;
    // The extra byte lets one read reach end of file. Example: a 400000-byte file with a 16 MiB
    // chunk size gets a 400001-byte buffer, and a 1000-byte file gets the 64 KiB floor. The
    // UINT64_MAX test keeps the +1 from wrapping.
    const uint64_t want = std::max(kFloor, fileSize == UINT64_MAX ? fileSize : fileSize + 1);
    return size_t(std::min<uint64_t>(chunkSize, want));
}

bool probeHeader(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    if (bytes.empty()) return false;
    int32_t w = 0, h = 0;
    try {
        // The stb probe is tried first and the platform probe only if it fails; a throw from
        // either counts as an unreadable header.
        if (!stbProbe(bytes.data(), bytes.size(), w, h) && !platformProbe(bytes, w, h)) return false;
    } catch (...) {
        return false;
    }
    if (w < 1 || h < 1) return false;
    width = w;
    height = h;
    return true;
}

int32_t thumbnailDecodeSide(int32_t boxW, int32_t boxH) {
    // The side is doubled in int64_t so that a huge box cannot overflow. Example: a 200x150 box
    // decodes to a longer side of 400.
    const int64_t side = 2 * int64_t(std::max(boxW, boxH));
    return static_cast<int32_t>(std::min<int64_t>(side, kMaxImageSide));
}

void placeThumbnail(const uint8_t* rgb, int32_t w, int32_t h, int32_t boxW, int32_t boxH,
                    std::vector<uint8_t>& out) {
    out.assign(size_t(boxW) * size_t(boxH) * 3, 255);
    // The image must already fit the box. Example: a 100x60 image in a 100x100 box gives ox 0 and
    // oy 20. Odd leftovers go to the right and bottom.
    const int32_t ox = (boxW - w) / 2, oy = (boxH - h) / 2;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&out[(size_t(oy + y) * size_t(boxW) + size_t(ox)) * 3], rgb + size_t(y) * size_t(w) * 3,
                    size_t(w) * 3);
}

bool stbGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out, const DecodeOptions& options) {
    FrameSink sink(maxSide, false, options);
    if (!stbDecode(bytes.data(), bytes.size(), sink)) return false;
    out = sink.takeGrey();
    return true;
}

bool stbThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH, std::vector<uint8_t>& out) {
    FrameSink sink = FrameSink::forBox(boxW, boxH);
    if (!stbDecode(bytes.data(), bytes.size(), sink)) return false;
    // The fitted size comes from the sink, not from the box, and is read before takeRgb.
    const int32_t w = sink.targetWidth(), h = sink.targetHeight();
    const std::vector<uint8_t> rgb = sink.takeRgb();
    placeThumbnail(rgb.data(), w, h, boxW, boxH, out);
    return true;
}

bool composeThumbnail(const uint8_t* rgb, int32_t w, int32_t h, int32_t boxW, int32_t boxH,
                      std::vector<uint8_t>& out) {
    if (w < 1 || h < 1 || boxW < 1 || boxH < 1) return false;
    int32_t fw = 0, fh = 0;
    fitBox(w, h, boxW, boxH, fw, fh);
    // Each channel is reduced as its own grey plane, all three in one pass.
    AreaReducer reducer(w, h, fw, fh, 3);
    // Rows are pushed top to bottom, one per source row, before pixels() is read.
    for (int32_t y = 0; y < h; ++y) reducer.pushRow(rgb + size_t(y) * size_t(w) * 3);
    placeThumbnail(reducer.pixels().data(), fw, fh, boxW, boxH, out);
    return true;
}

}  // namespace imagotwin
