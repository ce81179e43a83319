// GreyImage: the decoded 8-bit grey picture every comparison method starts
// from, plus the two pure pixel operations on it (area resampling and the
// eight orientation transforms). No platform code lives here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagotwin {

using std::size_t;

struct GreyImage {
    int32_t width = 0;         // pixels per row of `pixels`
    int32_t height = 0;        // rows of `pixels`
    int32_t sourceWidth = 0;   // width as stored in the file; 0 means `width`
    int32_t sourceHeight = 0;  // height as stored in the file; 0 means `height`
    std::vector<uint8_t> pixels;  // width * height bytes, row-major, top row first

    int32_t effectiveSourceWidth() const { return sourceWidth != 0 ? sourceWidth : width; }
    int32_t effectiveSourceHeight() const { return sourceHeight != 0 ? sourceHeight : height; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Grey value of one pixel: 0.59 G + 0.3 R + 0.11 B in double precision, in that
// order, rounded half away from zero. Pure red gives 77, white 255.
uint8_t greyFromRgb(uint8_t r, uint8_t g, uint8_t b);

// Rounds half away from zero (sizes and pixel values are rounded this way).
int64_t roundHalfAway(double v);

// Target size for fitting a w x h image into a longer side of maxSide: both
// sides scaled by maxSide / max(w, h), rounded half away from zero, at least 1.
// Returns the source size unchanged when maxSide < 1 or the image already fits.
void fitLongerSide(int32_t w, int32_t h, int32_t maxSide, int32_t& outW, int32_t& outH);

// Exact box filter with fractional coverage from `src` to tw x th (both >= 1).
// The result keeps the source's source size (its width/height where 0).
GreyImage resampleArea(const GreyImage& src, int32_t tw, int32_t th);

// Orientation k of the image: 0 identity, 1 rotate 90 clockwise, 2 rotate 180,
// 3 rotate 270 clockwise, 4 left-right mirror, 5 transpose, 6 top-bottom mirror,
// 7 anti-transpose; any other k gives the identity. The rotations and the
// diagonal mirrors have source size 0; the identity and the straight mirrors
// (4, 6) copy it.
GreyImage orient(const GreyImage& img, int k);

}  // namespace imagotwin
