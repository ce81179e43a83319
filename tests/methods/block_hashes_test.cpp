/*
 * Tests the two block hashes. BHash divides the image into an N by N grid and sets a bit for each
 * block above the median of its band. PHash keeps 64 bits from an 8 by 8 corner of cosine
 * frequencies, whatever hash size is asked for. Bits are packed least significant first into
 * 64-bit words, with zero padding after the last bit. The last test checks that uniform images
 * count as flat, that a perturbed copy scores at least 90 and that a different image scores below
 * 90.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "methods/algorithm.h"
#include "methods/block_hashes.h"
#include "common/test_images.h"
#include "methods/method_test_helpers.h"

using namespace imagotwin;
using namespace imagotwin::testing;

// The block edge is 256 divided by N, rounded down but at least 1: N = 3 gives 85, N = 300 gives
// 1; the bit count is N squared.
TEST(BHash, BlockEdgeAndInputSide) {
    struct Case {
        int n, edge;
    } cases[] = {{3, 85}, {8, 32}, {12, 21}, {16, 16}, {24, 10}, {32, 8}, {48, 5}, {64, 4}, {300, 1}};
    for (const auto& c : cases) {
        const methods::BHash m({c.n, 1});
        EXPECT_EQ(m.blockEdge(), c.edge) << c.n;
        EXPECT_EQ(m.bitCount(), uint64_t(c.n) * uint64_t(c.n)) << c.n;
    }
}

// Images made of uniform blocks exactly on the block grid (side N * b): the
// bits show which blocks lie above the median of their band.
TEST(BHash, BlocksAgainstTheirBandMedian) {
    struct Case {
        int n;
        std::function<int(int row, int col)> block;
        std::function<bool(int row, int col)> bit;
    } cases[] = {
        // N = 3: one band over all nine blocks, median 100 (the fifth of 20 ... 180).
        {3, [](int r, int c) { return 20 + 20 * (8 - (r * 3 + c)); }, [](int r, int c) { return r * 3 + c < 4; }},
        // N = 6: bands are rows [0,1), [1,3), [3,4), [4,6).
        {6, [](int r, int c) { return 10 + 5 * c + 40 * r; },
         [](int r, int c) { return r == 2 || r == 5 || ((r == 0 || r == 3) && c >= 3); }},
        // Checkerboards: every band holds as many dark as bright blocks.
        {12, [](int r, int c) { return (r + c) % 2 ? 180 : 60; }, [](int r, int c) { return (r + c) % 2 == 1; }},
        {16, [](int r, int c) { return (r + c) % 2 ? 180 : 60; }, [](int r, int c) { return (r + c) % 2 == 1; }},
    };
    for (const auto& c : cases) {
        // b is the block edge, so the image side N * b puts each uniform block on exactly one grid
        // cell.
        const int b = std::max(1, 256 / c.n);
        const GreyImage img = makeImage(c.n * b, c.n * b, [&](int x, int y) { return c.block(y / b, x / b); });
        const FeatureBytes f = createAlgorithm("bhash", {c.n, 1})->extract(img);
        // The size rounds N squared bits up to whole 64-bit words: N = 3 gives 9 bits, so one word
        // of 8 bytes, and N = 12 gives 144 bits, so three words of 24 bytes.
        ASSERT_EQ(f.size(), size_t((c.n * c.n + 63) / 64 * 8)) << c.n;
        for (int r = 0; r < c.n; ++r)
            for (int col = 0; col < c.n; ++col)
                EXPECT_EQ(bitAt(f, uint64_t(r * c.n + col)), c.bit(r, col)) << "N=" << c.n << " " << r << "," << col;
        // Bits past N squared up to the end of the last word must all be zero.
        for (uint64_t i = uint64_t(c.n * c.n); i < f.size() * 8; ++i) EXPECT_FALSE(bitAt(f, i)) << "padding " << i;
    }
}

TEST(PHash, CosineTable) {
    // Two calls return the same address, so the table is one shared instance.
    const methods::CosineTable& t = methods::phashCosineTable();
    EXPECT_EQ(&t, &methods::phashCosineTable());
    for (int x = 0; x < 32; ++x) EXPECT_EQ(t[0][size_t(x)], 1.0);
    // Row u, column x holds cos(pi (2x + 1) u / 64), the cosine basis over 32 samples; row 0 is
    // exactly 1.
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 32; ++x)
            EXPECT_NEAR(t[size_t(u)][size_t(x)], std::cos(std::numbers::pi * (2 * x + 1) * u / 64), 1e-12) << u << "," << x;
}

TEST(PHash, FrequencyLayoutAndFlatImages) {
    // wave adds a horizontal cosine of frequency u and a vertical one of frequency v to mid grey;
    // from the cases, the bit for (u, v) is v * 8 + u, so wave(5, 6) sets bits 5 and 48.
    auto wave = [](int u, int v) {
        return makeImage(32, 32, [u, v](int x, int y) {
            return int(std::lround(128 + 50 * std::cos(std::numbers::pi * (2 * x + 1) * u / 64) +
                                   50 * std::cos(std::numbers::pi * (2 * y + 1) * v / 64)));
        });
    };
    struct Case {
        GreyImage img;
        uint64_t word;
    } cases[] = {
        {uniform(64, 48, 200), 1},           // DC only: single-colour
        {uniform(64, 48, 1), 1},
        {uniform(64, 48, 0), 0},             // black has no bit at all
        {wave(3, 0), 1 | 1ull << 3},         // horizontal frequency 3: column u
        {wave(0, 2), 1 | 1ull << 16},        // vertical frequency 2: row v
        {wave(5, 6), 1 | 1ull << 5 | 1ull << 48},
    };
    auto m = createAlgorithm("phash", {16, 1});
    for (size_t k = 0; k < std::size(cases); ++k) {
        const FeatureBytes f = m->extract(cases[k].img);
        ASSERT_EQ(f.size(), 8u);
        uint64_t word = 0;
        // The eight bytes are joined with byte i as bits 8i to 8i + 7, matching
        // least-significant-first packing.
        for (int i = 0; i < 8; ++i) word |= uint64_t(f[size_t(i)]) << (8 * i);
        EXPECT_EQ(word, cases[k].word) << "case " << k;
        // isFlat must agree with having at most one bit set, which is only the DC bit here; a
        // black image has none.
        EXPECT_EQ(m->isFlat(f), countOnes(f) <= 1) << "case " << k;
    }
}

TEST(PHash, IgnoresHashSize) {
    const GreyImage img = photoLike(320, 240, 31);
    const FeatureBytes reference = createAlgorithm("phash", {16, 1})->extract(img);
    for (int n : {8, 12, 32, 64}) {
        auto m = createAlgorithm("phash", {n, 1});
        EXPECT_EQ(m->bitCount(), 64u);
        EXPECT_EQ(m->extract(img), reference) << n;
    }
    // The hash size has no effect, but the second parameter does: eight gives 64 bytes, eight
    // times the 8 bytes of one.
    EXPECT_EQ(createAlgorithm("phash", {64, 8})->extract(img).size(), 64u);
}

TEST(BlockHashes, UniformImagesAreFlatAndNearDuplicatesMatch) {
    const GreyImage a = photoLike(400, 300, 41), b = perturbed(a, 42), other = photoLike(400, 300, 43);
    for (const char* key : {"bhash", "phash"}) {
        auto m = createAlgorithm(key, {16, 1});
        const FeatureBytes flat = m->extract(uniform(90, 60, 77));
        EXPECT_LE(countOnes(flat), 1u) << key;
        EXPECT_TRUE(m->isFlat(flat)) << key;
        EXPECT_FALSE(m->isFlat(m->extract(a))) << key;
        EXPECT_GE(m->compare(m->extract(a), m->extract(b)), 90.0f) << key;
        EXPECT_LT(m->compare(m->extract(a), m->extract(other)), 90.0f) << key;
    }
}
