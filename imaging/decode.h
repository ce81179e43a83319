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
// Limits (checked from the file's header before any pixel buffer exists):
// - an image with a side over kMaxImageSide or more than kMaxImagePixels
//   pixels is refused by every function here, on both platforms;
// - the stb_image fallback also refuses images whose decode would need more
//   than kMaxFallbackBytes of its own buffers (stb holds whole frames; the
//   per-format estimate runs from 3 bytes per pixel for BMP to 16 for PNG);
// - the platform decoders reduce while decoding where the format allows it
//   (JPEG DCT scaling, WebP's scaler, PNG, GIF and TIFF row by row), holding
//   a few rows or one reduced frame besides the codec's own state (libjpeg's
//   coefficient buffers are capped at kMaxFallbackBytes, libtiff's single
//   allocations at half that). Interlaced PNG and GIF, HEIF, and any decode
//   at full size (maxSide < 1) hold one whole frame: at most about 8 bytes
//   per pixel with the codec's state, about 2 GiB at the pixel limit;
// - truncated files are refused, also when stb_image would fill the missing
//   rows with black (BMP, TGA, PNM, GIF, PSD);
// - the stb_image fallback has no JPEG decoder: JPEGs the platform decoder
//   rejects are damaged, and stb's JPEG code reads out of bounds on some of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/grey_image.h"

namespace imagotwin {

inline constexpr int32_t kMaxImageSide = 65535;
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 28;  // 268,435,456
inline constexpr int64_t kMaxFallbackBytes = int64_t(1) << 30;

// True when a w x h image is within kMaxImageSide and kMaxImagePixels.
bool imageSizeAllowed(int64_t w, int64_t h);

// Reads the whole file. An empty file gives true with no bytes; a file that
// cannot be opened, read or held in memory gives false.
bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out);

// Decodes the first frame to grey (0.59 G + 0.3 R + 0.11 B, rounded half away
// from zero); when maxSide >= 1 and the longer side exceeds it, scales so that
// the longer side is maxSide (see fitLongerSide). The source size fields hold
// the size stored in the file. Alpha is ignored: colours are taken as stored.
bool decodeGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out);

// Width and height of the first frame without decoding pixels; false when the
// platform decoder does not recognise the file or the size is outside the
// limits. On Linux stb_image's header probe stands in for the formats the
// codec layer leaves to it (BMP, TGA, PNM, PSD).
bool probeSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);

// The image scaled to fit boxW x boxH (never enlarged), centred on white;
// out holds boxW * boxH * 3 bytes, RGB, row-major.
bool renderThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH,
                     std::vector<uint8_t>& out);

}  // namespace imagotwin
