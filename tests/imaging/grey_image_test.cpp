/*
 * Unit tests of the grey-image helpers: the RGB-to-grey weights, the size fitted to a longer-side
 * limit, the area resampler and the orientation transforms, each checked against small hand-worked
 * tables.
 */
#include <gtest/gtest.h>

#include "imaging/grey_image.h"

using namespace imagotwin;

namespace {

// Builds an image from raw pixels without touching sourceWidth or sourceHeight, so those keep
// their defaults unless a test sets them.
GreyImage make(int w, int h, std::vector<uint8_t> px) {
    GreyImage g;
    g.width = w;
    g.height = h;
    g.pixels = std::move(px);
    return g;
}

}  // namespace

TEST(GreyFromRgb, PrimaryColours) {
    struct Case { uint8_t r, g, b, grey; } cases[] = {
        {255, 255, 255, 255}, {255, 0, 0, 77}, {0, 255, 0, 150}, {0, 0, 255, 28}, {0, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(greyFromRgb(c.r, c.g, c.b), c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// The longer side becomes maxSide and the other side keeps the ratio, e.g. 3000x4000 to 512 gives
// 3000 * 512 / 4000 = 384 wide; sizes already within the limit and maxSide 0 are left as they are.
TEST(FitLongerSide, Table) {
    struct Case { int w, h, maxSide, ew, eh; } cases[] = {
        {4000, 3000, 512, 512, 384}, {600, 1, 512, 512, 1}, {512, 300, 512, 512, 300},
        {3000, 4000, 512, 384, 512}, {100, 50, 0, 100, 50}, {1, 5000, 512, 1, 512},
    };
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        fitLongerSide(c.w, c.h, c.maxSide, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(ResampleArea, ReducesWithFractionalCoverage) {
    // Each output pixel covers 1.5 input pixels: (0 + 0.5 * 90) / 1.5 = 30 and (0.5 * 90 + 180) /
    // 1.5 = 150; with the input's source size unset, the output reports the input's own 3x1.
    GreyImage out = resampleArea(make(3, 1, {0, 90, 180}), 2, 1);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{30, 150}));
    EXPECT_EQ(out.sourceWidth, 3);
    EXPECT_EQ(out.sourceHeight, 1);
}

TEST(ResampleArea, EnlargingRepeatsPixels) {
    GreyImage out = resampleArea(make(1, 1, {7}), 4, 4);
    EXPECT_EQ(out.pixels, std::vector<uint8_t>(16, 7));
}

// Here the source size is set on the input, and the resampler passes it through rather than
// replacing it with 4x2.
TEST(ResampleArea, KeepsSourceSizeFields) {
    GreyImage in = make(4, 2, std::vector<uint8_t>(8, 200));
    in.sourceWidth = 4000;
    in.sourceHeight = 2000;
    GreyImage out = resampleArea(in, 2, 1);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{200, 200}));
    EXPECT_EQ(out.sourceWidth, 4000);
    EXPECT_EQ(out.sourceHeight, 2000);
}

// From the rows 1 2 3 / 4 5 6: k 1 turns a quarter clockwise, 3 a quarter anticlockwise, 2 a half
// turn, 4 mirrors left to right, 6 top to bottom, 5 and 7 swap across the diagonals, and the
// out-of-range 9 leaves the image as it is.
TEST(Orient, ThreeByTwoExamples) {
    const GreyImage src = make(3, 2, {1, 2, 3, 4, 5, 6});
    struct Case { int k, w, h; std::vector<uint8_t> px; } cases[] = {
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {1, 2, 3, {4, 1, 5, 2, 6, 3}},
        {2, 3, 2, {6, 5, 4, 3, 2, 1}},
        {3, 2, 3, {3, 6, 2, 5, 1, 4}},
        {4, 3, 2, {3, 2, 1, 6, 5, 4}},
        {5, 2, 3, {1, 4, 2, 5, 3, 6}},
        {6, 3, 2, {4, 5, 6, 1, 2, 3}},
        {7, 2, 3, {6, 3, 5, 2, 4, 1}},
        {9, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        GreyImage out = orient(src, c.k);
        EXPECT_EQ(out.width, c.w) << "k=" << c.k;
        EXPECT_EQ(out.height, c.h) << "k=" << c.k;
        EXPECT_EQ(out.pixels, c.px) << "k=" << c.k;
    }
}

// Only k 0, 4 and 6 keep the 30x20 source size; every other k sets it to 0, the half turn k 2
// included.
TEST(Orient, SourceSizeKeptOnlyByIdentityAndStraightMirrors) {
    GreyImage src = make(3, 2, {1, 2, 3, 4, 5, 6});
    src.sourceWidth = 30;
    src.sourceHeight = 20;
    for (int k = 0; k < 8; ++k) {
        GreyImage out = orient(src, k);
        bool straight = (k == 0 || k == 4 || k == 6);
        EXPECT_EQ(out.sourceWidth, straight ? 30 : 0) << "k=" << k;
        EXPECT_EQ(out.sourceHeight, straight ? 20 : 0) << "k=" << k;
    }
}
