// The streaming reducer and the row grey conversion against the plain
// formulas they replace: results must be identical to the last bit, because
// features computed on Windows and Linux and cached across versions depend on
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "imaging/area_reducer.h"
#include "imaging/frame_sink.h"
#include "imaging/grey_image.h"

using namespace imagotwin;

namespace {

// The box filter exactly as written: per target pixel, rows then columns,
// w = rowWeight * columnWeight, sum of pixel * w over the sum of w.
std::vector<uint8_t> referenceResample(const std::vector<uint8_t>& px, int sw, int sh, int tw, int th) {
    auto weights = [](int source, int target, int i, int& first) {
        const double f = double(source) / double(target);
        const double a = i * f, b = (i + 1) * f;
        const int k0 = int(std::floor(a));
        int k1 = std::min(int(std::ceil(b)), source);
        if (k0 >= k1) k1 = std::min(k0 + 1, source);
        first = k0;
        std::vector<double> w;
        for (int k = k0; k < k1; ++k) {
            const double v = std::min(b, double(k) + 1) - std::max(a, double(k));
            w.push_back(v > 0 ? v : 0.0);
        }
        return w;
    };
    std::vector<uint8_t> out(size_t(tw) * size_t(th));
    for (int y = 0; y < th; ++y) {
        int r0 = 0;
        const std::vector<double> rw = weights(sh, th, y, r0);
        for (int x = 0; x < tw; ++x) {
            int c0 = 0;
            const std::vector<double> cw = weights(sw, tw, x, c0);
            double sum = 0, weight = 0;
            for (size_t ri = 0; ri < rw.size(); ++ri)
                for (size_t ci = 0; ci < cw.size(); ++ci) {
                    const double w = rw[ri] * cw[ci];
                    sum += px[size_t(r0 + int(ri)) * size_t(sw) + size_t(c0 + int(ci))] * w;
                    weight += w;
                }
            const double v = std::clamp(weight > 0 ? sum / weight : 0.0, 0.0, 255.0);
            out[size_t(y) * size_t(tw) + size_t(x)] = uint8_t(roundHalfAway(v));
        }
    }
    return out;
}

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& p : v) p = uint8_t(rng());
    return v;
}

}  // namespace

TEST(AreaReducer, MatchesTheFormulaBitForBit) {
    struct Case {
        int sw, sh, tw, th;
    };
    const Case cases[] = {
        {1000, 750, 512, 384}, {4000, 30, 512, 4}, {97, 61, 17, 16}, {512, 384, 17, 16}, {3, 1, 2, 1},
        {7, 5, 7, 5},          {1, 1, 4, 4},       {5, 3, 13, 11},   {600, 1, 512, 1},   {1, 600, 1, 512},
        {33, 257, 32, 256},    {255, 254, 253, 3},
        {720, 405, 512, 288},  // a 1920 x 1080 JPEG decoded at 3/8 and fitted to 512
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        GreyImage src;
        src.width = c.sw;
        src.height = c.sh;
        src.pixels = noise(size_t(c.sw) * size_t(c.sh), uint32_t(c.sw * 31 + c.th));
        EXPECT_EQ(resampleArea(src, c.tw, c.th).pixels, referenceResample(src.pixels, c.sw, c.sh, c.tw, c.th));
    }
}

// RGB reduced in one pass equals each channel reduced as its own plane.
TEST(AreaReducer, InterleavedChannelsAreIndependent) {
    const int sw = 131, sh = 77, tw = 40, th = 23;
    const std::vector<uint8_t> rgb = noise(size_t(sw) * sh * 3, 5);
    AreaReducer reducer(sw, sh, tw, th, 3);
    for (int y = 0; y < sh; ++y) reducer.pushRow(&rgb[size_t(y) * sw * 3]);
    ASSERT_TRUE(reducer.complete());
    for (int c = 0; c < 3; ++c) {
        GreyImage plane;
        plane.width = sw;
        plane.height = sh;
        for (size_t i = 0; i < size_t(sw) * sh; ++i) plane.pixels.push_back(rgb[3 * i + size_t(c)]);
        const GreyImage want = resampleArea(plane, tw, th);
        for (size_t i = 0; i < want.pixels.size(); ++i)
            ASSERT_EQ(reducer.pixels()[3 * i + size_t(c)], want.pixels[i]) << "channel " << c << " pixel " << i;
    }
}

// Every one of the 2^24 colours.
// A source whose last cell is only partly picture: the target spans the
// extent and the last cell weighs only its part.
TEST(AreaReducer, PartialLastCellWeighsItsPart) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        int32_t tw;
        double extent;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        // [0, 1.25): 0 and a quarter of 90; [1.25, 2.5): three quarters of 90, half of 180.
        {"3 cells, extent 2.5, to 2", {0, 90, 180}, 2, 2.5, {18, 126}},
        {"3 cells, extent 2.5, to 1", {0, 90, 180}, 1, 2.5, {72}},
        {"extent 0 is the cell count", {0, 90, 180}, 2, 0.0, {30, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaReducer columns(int32_t(c.row.size()), 1, c.tw, 1, 1, c.extent, 0.0);
        columns.pushRow(c.row.data());
        ASSERT_TRUE(columns.complete());
        EXPECT_EQ(columns.pixels(), c.want);
        // The same along the other axis.
        AreaReducer rows(1, int32_t(c.row.size()), 1, c.tw, 1, 0.0, c.extent);
        for (const uint8_t& v : c.row) rows.pushRow(&v);
        EXPECT_EQ(rows.pixels(), c.want);
    }
}

TEST(GreyRowFromRgb, EqualsGreyFromRgbForEveryColour) {
    std::vector<uint8_t> row(256 * 3), grey(256);
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                row[3 * size_t(b)] = uint8_t(r);
                row[3 * size_t(b) + 1] = uint8_t(g);
                row[3 * size_t(b) + 2] = uint8_t(b);
            }
            greyRowFromRgb(row.data(), 256, grey.data());
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(grey[size_t(b)], greyFromRgb(uint8_t(r), uint8_t(g), uint8_t(b))) << r << "," << g << "," << b;
        }
}

TEST(FitBox, ThumbnailSizes) {
    struct Case {
        int w, h, boxW, boxH, ew, eh;
    };
    const Case cases[] = {
        {100, 50, 64, 64, 64, 32}, {50, 100, 64, 40, 20, 40}, {100, 50, 200, 200, 100, 50},
        {128, 1, 64, 64, 64, 1},   {1, 1, 64, 64, 1, 1},      {3000, 2000, 96, 96, 96, 64},
        {65, 64, 64, 64, 64, 63},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        fitBox(c.w, c.h, c.boxW, c.boxH, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    }
}
