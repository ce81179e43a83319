/*
 * Pixel arithmetic for grey images: the half-away rounding that every size and grey value uses,
 * the RGB-to-grey formula, the longer-side fit, area resampling and the eight orientation
 * transforms. fitLongerSide and roundHalfAway decide target sizes. resampleArea feeds the source
 * rows top to bottom into an AreaReducer and moves its pixels out. orient rebuilds the image pixel
 * by pixel through GreyImage::at. None of the functions keeps state between calls.
 */
#include "imaging/grey_image.h"

#include <algorithm>
#include <cmath>

#include "imaging/area_reducer.h"

namespace imagotwin {

int64_t roundHalfAway(double v) {
    // Example: 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) = -3, where a plain floor(v +
    // 0.5) would give -2.
    return static_cast<int64_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

uint8_t greyFromRgb(uint8_t r, uint8_t g, uint8_t b) {
    double v = 0.59 * g + 0.3 * r + 0.11 * b;
    // The three weights sum to 1, so white gives 255, and the clamp keeps any result within a
    // byte.
    return static_cast<uint8_t>(std::clamp<int64_t>(roundHalfAway(v), 0, 255));
}

void fitLongerSide(int32_t w, int32_t h, int32_t maxSide, int32_t& outW, int32_t& outH) {
    outW = w;
    outH = h;
    int32_t longer = std::max(w, h);
    if (maxSide < 1 || longer <= maxSide) return;
    // Example: 4000 x 3000 with maxSide 512 gives f = 0.128 and so 512 x 384; a 10000 x 1 strip
    // gives a height of 0.0512, which is raised to 1.
    double f = double(maxSide) / double(longer);
    outW = static_cast<int32_t>(std::max<int64_t>(1, roundHalfAway(w * f)));
    outH = static_cast<int32_t>(std::max<int64_t>(1, roundHalfAway(h * f)));
}

GreyImage resampleArea(const GreyImage& src, int32_t tw, int32_t th) {
    GreyImage out;
    out.width = tw;
    out.height = th;
    out.sourceWidth = src.effectiveSourceWidth();
    out.sourceHeight = src.effectiveSourceHeight();
    if (tw < 1 || th < 1) {
        out.width = out.height = 0;
        return out;
    }
    // A source whose buffer is shorter than its stated size yields an all-black image of the
    // requested size rather than a read past the buffer.
    if (src.width < 1 || src.height < 1 || src.pixels.size() < size_t(src.width) * size_t(src.height)) {
        out.pixels.assign(size_t(tw) * size_t(th), 0);
        return out;
    }
    AreaReducer reducer(src.width, src.height, tw, th, 1);
    // Rows go in one at a time from the top, the same way FrameSink::row feeds the reducer during
    // decoding.
    for (int32_t y = 0; y < src.height; ++y) reducer.pushRow(&src.pixels[size_t(y) * size_t(src.width)]);
    out.pixels = std::move(reducer.pixels());
    return out;
}

GreyImage orient(const GreyImage& img, int k) {
    const int32_t w = img.width, h = img.height;
    if (k < 1 || k > 7 || w < 1 || h < 1) return img;
    const bool swaps = (k == 1 || k == 3 || k == 5 || k == 7);
    GreyImage out;
    out.width = swaps ? h : w;
    out.height = swaps ? w : h;
    if (k == 4 || k == 6) {  // the straight mirrors keep the source size
        out.sourceWidth = img.sourceWidth;
        out.sourceHeight = img.sourceHeight;
    }
    // w * h equals out.width * out.height whether or not the sides swap.
    out.pixels.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            int32_t sx = x, sy = y;
            switch (k) {
                // Each case maps an output pixel back to its source. For k = 1, output column x
                // reads source row h - 1 - x, so the output's top row is the source's left column
                // read bottom to top.
                case 1: sx = y; sy = h - 1 - x; break;
                case 2: sx = w - 1 - x; sy = h - 1 - y; break;
                case 3: sx = w - 1 - y; sy = x; break;
                case 4: sx = w - 1 - x; sy = y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = x; sy = h - 1 - y; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            }
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = img.at(sx, sy);
        }
    }
    return out;
}

}  // namespace imagotwin
