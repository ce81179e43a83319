// Image files in, grey images, sizes and thumbnails out. Decoding works on the
// file's bytes in memory; reading the file is a separate step.
//
//   std::vector<uint8_t> bytes;
//   imagotwin::GreyImage img;
//   if (imagotwin::readFileBytes(path, bytes) && imagotwin::decodeGrey(bytes, 512, img))
//       use(img.width, img.height, img.pixels);   // longer side <= 512
//
// Windows decodes through WIC (one factory per thread), Linux through its own
// codec layer (libjpeg-turbo, libpng, giflib, libtiff, libwebp, libheif); both
// fall back to stb_image. Every function returns false on unreadable or damaged
// input and never throws.
//
// Output layout: grey images are one byte per pixel, thumbnails three bytes
// (R, G, B) per pixel; both row-major, top row first, no row padding.
//
// Limits:
// - every decode first reserves the memory it will hold at its peak (estimated
//   from the header: the codec's own buffers, the rows in flight and the
//   result) from a DecodeBudget; concurrent decodes that share one budget wait
//   for each other, and a decode that needs more than the whole budget is
//   refused. That, not a side limit, is what refuses decompression bombs;
// - the Linux decoders reduce while decoding where the format allows it (JPEG
//   DCT scaling, WebP's scaler, PNG, GIF and TIFF row by row), so an image of a
//   gigapixel or more costs a few rows, not a frame. Interlaced PNG and GIF,
//   progressive JPEG (all coefficients), HEIF, lossless WebP and the
//   stb_image fallback hold whole frames and are charged for them. WIC on
//   Windows keeps a 65,535-per-side and 2^28-pixel limit (kMaxImageSide,
//   kMaxImagePixels);
// - truncated files are refused, also when stb_image would fill the missing
//   rows with black (BMP, TGA, PSD);
// - a progressive JPEG with more than kMaxJpegScans scans is refused, and a
//   set cancel flag stops a decode in progress;
// - formats with a decoder of their own on Linux (JPEG, PNG, GIF, TIFF, WebP,
//   HEIF) never fall back to stb_image there, and on both platforms the
//   fallback refuses Softimage PIC and reads PNM (P5, P6, 8 and 16 bits) with
//   its own bounds-checked reader: stb_image 2.27 crashes or reads past its
//   buffers on damaged files of those formats.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "imaging/grey_image.h"

namespace imagotwin {

inline constexpr int32_t kMaxImageSide = 65535;
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 28;  // 268,435,456
// The budget of a decode that is given none, and of a search's decodes together.
inline constexpr int64_t kDefaultDecodeBudget = int64_t(1) << 30;
// Each scan of a progressive JPEG passes over the whole image; real files
// have about ten.
inline constexpr int kMaxJpegScans = 1000;

// True when a w x h image is within kMaxImageSide and kMaxImagePixels.
bool imageSizeAllowed(int64_t w, int64_t h);

// Memory shared by decodes running at the same time. Safe to use from any
// number of threads.
class DecodeBudget {
public:
    explicit DecodeBudget(int64_t capacity = kDefaultDecodeBudget) : capacity_(capacity) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    int64_t capacity() const { return capacity_; }
    // Takes `bytes`, waiting while other holders leave too little. False at
    // once when bytes exceed the capacity, and when cancel (may be null) is
    // set while waiting.
    bool acquire(int64_t bytes, const std::atomic<bool>* cancel);
    void release(int64_t bytes);
    // The most ever held at once.
    int64_t peak() const;

private:
    const int64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int64_t used_ = 0;
    int64_t peak_ = 0;
};

// What a caller may add to a decode besides its size cap.
struct DecodeOptions {
    // When >= 1: the caller resamples the result to at most coverSide pixels
    // in either direction, so a decoder that reduces cheaply (JPEG DCT
    // scaling) may stop at the first size that still covers coverSide on both
    // sides (or the maxSide size, where that is smaller) and deliver it as
    // it is. Other decoders deliver the maxSide size.
    int32_t coverSide = 0;
    // Checked while decoding; a set flag makes the decode fail.
    const std::atomic<bool>* cancel = nullptr;
    // Shared with other decodes; null: a budget of kDefaultDecodeBudget for
    // this decode alone.
    DecodeBudget* budget = nullptr;
};

// Reads the whole file. An empty file gives true with no bytes; a file that
// cannot be opened, read or held in memory, and anything that is not a
// regular file (a FIFO, a device, a folder), gives false without blocking.
bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out);

// Reads a regular file from start to end in pieces of at most chunkSize
// bytes, handing each to `chunk`. False, without blocking, for anything that
// is not a regular file and when a read fails.
bool readFileChunks(const std::filesystem::path& path, size_t chunkSize,
                    const std::function<void(const uint8_t* data, size_t size)>& chunk);

// The read buffer readFileChunks uses for a file of fileSize bytes: the file
// and one byte more (so one read reaches the end), at least 64 KiB (a file
// may grow while it is read) and at most chunkSize.
size_t readBufferSize(size_t chunkSize, uint64_t fileSize);

// Decodes the first frame to grey (0.59 G + 0.3 R + 0.11 B, rounded half away
// from zero); when maxSide >= 1 and the longer side exceeds it, scales so that
// the longer side is maxSide (see fitLongerSide). The source size fields hold
// the size stored in the file. Alpha is ignored: colours are taken as stored.
bool decodeGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out,
                const DecodeOptions& options = {});

// Width and height of the first frame without decoding pixels; false when the
// platform decoder does not recognise the file (on Windows also when the size
// is outside the WIC limits). On Linux the stb_image fallback's probe stands
// in for the formats the codec layer leaves to it (BMP, TGA, PNM, PSD).
bool probeSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);

// The size stored in the image header, whatever it is: stb_image's header
// probe for the formats the fallback reads, else probeSize without limits.
// Safe to call from many threads at once. False (and 0 x 0) when no decoder
// understands the header.
bool probeHeader(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);

// The image scaled to fit boxW x boxH (never enlarged), centred on white;
// out holds boxW * boxH * 3 bytes, RGB, row-major.
bool renderThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH,
                     std::vector<uint8_t>& out);

}  // namespace imagotwin
