// Encoders for the test pictures of test_images.h, written byte by byte so
// that they run in the Windows tests too: PNG (through zlib), PNM, TGA, GIF,
// TIFF (uncompressed), and JPEG through stb_image_write; and header surgery
// for hostile inputs.
//
//   const Bytes png = encodePng(gradient(40, 30), PngKind::Palette8);
//   const Bytes huge = withPngSize(png, 100000, 100000);
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/test_images.h"

namespace imagotwin::testing {

enum class PngKind { Grey8, Grey16, Rgb8, Rgb16, Rgba8, GreyAlpha8, Palette8 };
Bytes encodePng(const Picture& p, PngKind kind = PngKind::Rgb8, bool interlaced = false);
Bytes encodePnm(const Picture& p, bool grey);               // P5 / P6, maxval 255
Bytes encodeTga(const Picture& p, bool rle);                // 24-bit, top-left origin
Bytes encodeGif(const Picture& p, bool interlaced = false);  // at most 256 colours
Bytes encodeTiff(const Picture& p);                         // uncompressed RGB, one strip
Bytes encodeJpeg(const Picture& p, int quality = 90);

// Header surgery for hostile inputs.
Bytes withPngSize(Bytes png, uint32_t w, uint32_t h);  // rewrites IHDR and its CRC
Bytes withBmpSize(Bytes bmp, int32_t w, int32_t h);
Bytes withJpegSize(Bytes jpeg, uint16_t w, uint16_t h);  // first SOF marker
Bytes withGifSize(Bytes gif, uint16_t w, uint16_t h);    // screen and first image
Bytes tiffClaimingSize(uint32_t w, uint32_t h);          // tiny strip, huge header

Bytes firstBytes(const Bytes& b, size_t n);
Bytes randomBytes(size_t n, uint32_t seed);

}  // namespace imagotwin::testing
