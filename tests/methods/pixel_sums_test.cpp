/*
 * Checks the pixelSums routines against a byte-by-byte reference, on each instruction set the
 * running CPU offers. The routines are the cross sum, the per-strip cross sums, the window
 * statistics, and the squared and absolute difference totals. Each case builds two byte buffers,
 * describes them as a Window of width, height and stride, and works out the exact totals once with
 * sumsOneByOne. It then asks each available Isa for the same totals. A last test checks the
 * largest white block and a window cut from inside a larger image.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "methods/pixel_sums.h"
#include "common/test_images.h"

using namespace imagotwin;
using namespace imagotwin::methods;
using imagotwin::testing::Lcg;

namespace {

// The definitions, one byte at a time.
struct Expected {
    // The exact totals that every pixelSums routine is compared against, all as 64-bit integers.
    uint64_t cross = 0, squaredDiff = 0, absDiff = 0, sumA = 0, sumB = 0, sumSqA = 0, sumSqB = 0;
};

// Walks height rows of width bytes, with row y starting at y * stride, so padding between rows is
// skipped; int64 keeps a * b (at most 65025) and a - b exact before widening.
Expected sumsOneByOne(const pixelSums::Window& w) {
    Expected e;
    for (size_t y = 0; y < w.height; ++y)
        for (size_t x = 0; x < w.width; ++x) {
            const int64_t a = w.a[y * w.stride + x], b = w.b[y * w.stride + x];
            e.cross += uint64_t(a * b);
            e.squaredDiff += uint64_t((a - b) * (a - b));
            e.absDiff += uint64_t(a > b ? a - b : b - a);
            e.sumA += uint64_t(a);
            e.sumB += uint64_t(b);
            e.sumSqA += uint64_t(a * a);
            e.sumSqB += uint64_t(b * b);
        }
    return e;
}

// kind 0 gives all zero and 255 all 255; any other kind gives the low bytes of an Lcg started at
// seed, so equal seeds give equal buffers.
std::vector<uint8_t> bytes(size_t n, int kind, uint64_t seed) {
    std::vector<uint8_t> v(n);
    Lcg rng(seed);
    for (uint8_t& p : v) p = kind == 0 ? 0 : kind == 255 ? 255 : uint8_t(rng.next());
    return v;
}

// Every instruction set is listed; those the CPU lacks are skipped in the loop through
// pixelSums::available.
const pixelSums::Isa kIsas[] = {pixelSums::Isa::plain, pixelSums::Isa::sse2, pixelSums::Isa::avx2,
                                pixelSums::Isa::avx512vnni};
const char* isaName(pixelSums::Isa isa) {
    switch (isa) {
        case pixelSums::Isa::plain: return "plain";
        case pixelSums::Isa::sse2: return "sse2";
        case pixelSums::Isa::avx2: return "avx2";
        case pixelSums::Isa::avx512vnni: return "avx512vnni";
    }
    return "?";
}

}  // namespace

// Every instruction set gives the exact integers, on the extremes that fill
// the 32-bit lanes fastest, on windows whose rows end between two vector
// steps, and on runs longer than the 16 KiB between lane flushes.
TEST(PixelSums, EveryInstructionSetGivesTheExactSums) {
    struct Case {
        const char* name;
        size_t width, height, stride;
        int kindA, kindB;  // 0 all zero, 255 all 255, else random
    } cases[] = {
        {"SSIM block, white on white", 256, 256, 256, 255, 255},
        {"SSIM block, black on white", 256, 256, 256, 0, 255},
        {"SSIM block, random", 256, 256, 256, 1, 2},
        {"SSIM band of 32 rows", 256, 32, 256, 1, 2},
        {"MSSIM block in its 128 stride", 32, 32, 128, 1, 2},
        {"MSSIM block row, white", 128, 32, 128, 255, 255},
        {"MSSIM block row, random", 128, 32, 128, 1, 2},
        {"MSSIM block row, black on white", 128, 32, 128, 0, 255},
        {"block row of odd height", 128, 7, 128, 255, 255},
        {"MSE vector", 1024, 1, 1024, 1, 2},
        {"ragged rows", 47, 9, 61, 1, 2},
        {"one byte", 1, 1, 1, 255, 0},
        {"shorter than a vector", 15, 1, 15, 1, 2},
        {"no bytes", 0, 0, 0, 1, 2},
        {"long white run", 300000, 1, 300000, 255, 255},
        {"long run, black on white", 70001, 1, 70001, 0, 255},
        // Lanes that are never emptied overflow here.
        {"one white row of 3 MB", 3000000, 1, 3000000, 255, 255},
        {"narrow, tall and white", 96, 30000, 96, 255, 255},
    };
    for (const Case& c : cases) {
        // Bytes the window spans: the last row starts at (height - 1) * stride and runs width
        // more, e.g. ragged rows 8 * 61 + 47 = 535; height 0 is handled first so the size_t
        // subtraction cannot wrap.
        const size_t n = c.height ? (c.height - 1) * c.stride + c.width : 0;
        const std::vector<uint8_t> a = bytes(n, c.kindA, 1), b = bytes(n, c.kindB, 2);
        const pixelSums::Window w{a.data(), b.data(), c.width, c.height, c.stride};
        const Expected e = sumsOneByOne(w);
        for (pixelSums::Isa isa : kIsas) {
            if (!pixelSums::available(isa)) continue;
            const std::string where = std::string(c.name) + ", " + isaName(isa);
            EXPECT_EQ(pixelSums::cross(w, isa), e.cross) << where;
            const pixelSums::WindowStats st = pixelSums::stats(w, isa);
            EXPECT_EQ(st.cross, e.cross) << where;
            EXPECT_EQ(st.sumA, e.sumA) << where;
            EXPECT_EQ(st.sumB, e.sumB) << where;
            EXPECT_EQ(st.sumSqA, e.sumSqA) << where;
            EXPECT_EQ(st.sumSqB, e.sumSqB) << where;
            // The window split into strips: one cross sum per strip.
            for (size_t strip : {size_t(16), size_t(32), size_t(256)}) {
                // Strips are tested only when they tile the width exactly and number at most 16,
                // the size of perStrip, e.g. 256 / 16 = 16 or 128 / 32 = 4.
                if (c.width % strip != 0 || c.width / strip > 16) continue;
                uint64_t perStrip[16];
                pixelSums::crossPerStrip(w, strip, perStrip, isa);
                for (size_t k = 0; k < c.width / strip; ++k)
                    EXPECT_EQ(perStrip[k], sumsOneByOne({w.a + k * strip, w.b + k * strip, strip, c.height, c.stride}).cross)
                        << where << ", strip " << k << " of " << strip;
            }
            // squaredDiff and absDiff read one flat run of n bytes, so their totals match the
            // window's only when its bytes are contiguous: a single row, or stride equal to width.
            if (c.height == 1 || c.width == c.stride) {
                EXPECT_EQ(pixelSums::squaredDiff(a.data(), b.data(), n, isa), e.squaredDiff) << where;
                EXPECT_EQ(pixelSums::absDiff(a.data(), b.data(), n, isa), e.absDiff) << where;
            }
        }
    }
}

// 65536 * 255 * 255 is over four billion, beyond 32 bits; the second window starts at x 16, y 8 of
// a 64-wide image, hence the pointer offset 8 * 64 + 16 and stride 64.
TEST(PixelSums, ExactAtTheLargestBlockAndInsideALargerImage) {
    const std::vector<uint8_t> white(256 * 256, 255);
    EXPECT_EQ(pixelSums::cross({white.data(), white.data(), 256, 256, 256}), 65536ull * 255 * 255);
    const GreyImage a = imagotwin::testing::photoLike(64, 64, 81), b = imagotwin::testing::photoLike(64, 64, 82);
    uint64_t expected = 0;
    for (int y = 8; y < 40; ++y)
        for (int x = 16; x < 48; ++x) expected += uint64_t(a.at(x, y)) * b.at(x, y);
    EXPECT_EQ(pixelSums::cross({&a.pixels[8 * 64 + 16], &b.pixels[8 * 64 + 16], 32, 32, 64}), expected);
}
