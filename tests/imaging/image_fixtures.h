// Test pictures made in code and small hand-written encoders for them. The
// encoders here are portable (they run in the Windows tests too): BMP, PNM,
// TGA, GIF, TIFF (uncompressed) and PNG (through zlib) are written byte by
// byte, JPEG through stb_image_write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/grey_image.h"

namespace imagotwin::test {

using Bytes = std::vector<uint8_t>;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;  // 4 bytes per pixel, top row first

    uint8_t* at(int x, int y) { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    std::vector<uint8_t> rgb() const;
};

Picture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// Smooth ramps in all three channels (lossy codecs keep it close).
Picture gradient(int w, int h);
// Few colours in blocks: survives palette formats exactly.
Picture blocks(int w, int h);
Picture fromFunction(int w, int h, const std::function<void(int x, int y, uint8_t* rgba)>& f);

// The grey image a lossless decode must give (greyFromRgb per pixel).
GreyImage expectedGrey(const Picture& p);

enum class PngKind { Grey8, Grey16, Rgb8, Rgb16, Rgba8, GreyAlpha8, Palette8 };
Bytes encodePng(const Picture& p, PngKind kind = PngKind::Rgb8, bool interlaced = false);
Bytes encodeBmp(const Picture& p);          // 24-bit, bottom-up
Bytes encodePnm(const Picture& p, bool grey);  // P5 / P6, maxval 255
Bytes encodeTga(const Picture& p, bool rle);   // 24-bit, top-left origin
Bytes encodeGif(const Picture& p, bool interlaced = false);  // at most 256 colours
Bytes encodeTiff(const Picture& p);         // uncompressed RGB, one strip
Bytes encodeJpeg(const Picture& p, int quality = 90);

// Header surgery for hostile inputs.
Bytes withPngSize(Bytes png, uint32_t w, uint32_t h);  // rewrites IHDR and its CRC
Bytes withBmpSize(Bytes bmp, int32_t w, int32_t h);
Bytes withJpegSize(Bytes jpeg, uint16_t w, uint16_t h);  // first SOF marker
Bytes withGifSize(Bytes gif, uint16_t w, uint16_t h);    // screen and first image
Bytes tiffClaimingSize(uint32_t w, uint32_t h);          // tiny strip, huge header

Bytes firstBytes(const Bytes& b, size_t n);
Bytes randomBytes(size_t n, uint32_t seed);

// Mean absolute difference of two grey images of the same size.
double meanAbsDiff(const GreyImage& a, const GreyImage& b);

}  // namespace imagotwin::test
