#include <gtest/gtest.h>

#include <set>

#include "methods/algorithm.h"
#include "methods/gradient_hashes.h"
#include "common/test_images.h"
#include "methods/method_test_helpers.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

std::set<uint64_t> setBits(const FeatureBytes& f) {
    std::set<uint64_t> bits;
    for (uint64_t i = 0; i < f.size() * 8; ++i)
        if (bitAt(f, i)) bits.insert(i);
    return bits;
}

}  // namespace

// One bright pixel at column 3, row 2 on an input of exactly the method's
// size: the bit numbering (y*N + x, least significant bit first) is a stored
// format.
TEST(GradientHashes, OneBrightPixelSetsItsBit) {
    struct Case {
        const char* key;
        int w, h;
        std::set<uint64_t> bits;
    } cases[] = {
        {"ahash", 8, 8, {19}},
        {"mhash", 8, 8, {19}},
        {"dhash", 9, 8, {19}},
        {"vhash", 8, 9, {19}},
        {"ddhash", 9, 9, {19, 64 + 19}},
    };
    for (const auto& c : cases) {
        const GreyImage img = makeImage(c.w, c.h, [](int x, int y) { return x == 3 && y == 2 ? 200 : 40; });
        const FeatureBytes f = createAlgorithm(c.key, {8, 1})->extract(img);
        EXPECT_EQ(setBits(f), c.bits) << c.key;
        EXPECT_EQ(f[2], 0x08) << c.key;
    }
}

TEST(GradientHashes, UniformImageIsAllZeroAndFlat) {
    for (const char* key : {"ahash", "mhash", "dhash", "vhash", "ddhash"})
        for (int grey : {0, 128, 255}) {
            auto m = createAlgorithm(key, {16, 1});
            const FeatureBytes f = m->extract(uniform(100, 70, grey));
            EXPECT_EQ(countOnes(f), 0u) << key << " " << grey;
            EXPECT_TRUE(m->isFlat(f)) << key << " " << grey;
        }
}

TEST(GradientHashes, HorizontalRamps) {
    // 2448 rows split evenly into 8, 9, 12, 16 and 17 rows, so every
    // resampled row is computed from identical rows and comes out identical.
    const GreyImage brighter = makeImage(200, 2448, [](int x, int) { return x; });
    const GreyImage darker = makeImage(200, 2448, [](int x, int) { return 255 - x; });
    struct Case {
        const char* key;
        int n;
        const GreyImage* img;
        uint64_t ones;
        size_t bytes;
        bool flat;
    } cases[] = {
        {"dhash", 16, &brighter, 0, 32, true},  {"vhash", 16, &brighter, 0, 32, true},
        {"dhash", 16, &darker, 256, 32, true},  {"vhash", 16, &darker, 0, 32, true},
        {"dhash", 8, &darker, 64, 8, true},     {"dhash", 12, &darker, 144, 24, true},
        {"ddhash", 16, &darker, 256, 64, false}, {"ddhash", 8, &brighter, 0, 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " N=" + std::to_string(c.n));
        auto m = createAlgorithm(c.key, {c.n, 1});
        const FeatureBytes f = m->extract(*c.img);
        ASSERT_EQ(f.size(), c.bytes);
        EXPECT_EQ(countOnes(f), c.ones);
        EXPECT_EQ(m->isFlat(f), c.flat);
    }
    // N = 12 darkening: bits 0 ... 143 set, the 48 high bits of the third word stay 0.
    const FeatureBytes f12 = createAlgorithm("dhash", {12, 1})->extract(darker);
    for (uint64_t i = 0; i < 192; ++i) EXPECT_EQ(bitAt(f12, i), i < 144) << i;
    // ddHash: the horizontal half comes first.
    const FeatureBytes dd = createAlgorithm("ddhash", {16, 1})->extract(darker);
    for (uint64_t i = 0; i < 512; ++i) ASSERT_EQ(bitAt(dd, i), i < 256) << i;
}

TEST(GradientHashes, MeanAndMedianAreStrictThresholds) {
    struct Case {
        const char* key;
        std::function<int(int, int)> value;
        std::function<bool(int)> expectedBit;  // by pixel index y*16 + x
    } cases[] = {
        // Half 10, half 200: mean and median 105.
        {"mhash", [](int x, int y) { return (y * 16 + x) % 2 ? 200 : 10; }, [](int i) { return i % 2 == 1; }},
        {"ahash", [](int x, int y) { return (y * 16 + x) % 2 ? 200 : 10; }, [](int i) { return i % 2 == 1; }},
        // 127 x 50, one 100, one 101, 127 x 220: the median is 100.5.
        {"mhash",
         [](int x, int y) {
             const int i = y * 16 + x;
             return i < 127 ? 50 : i == 127 ? 100 : i == 128 ? 101 : 220;
         },
         [](int i) { return i >= 128; }},
        // 100, 200 and 150 in equal thirds-ish: pixels equal to the mean 150 stay 0.
        {"ahash", [](int x, int) { return x < 4 ? 100 : x < 8 ? 200 : 150; }, [](int i) { return i % 16 >= 4 && i % 16 < 8; }},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const FeatureBytes f = createAlgorithm(cases[k].key, {16, 1})->extract(makeImage(16, 16, cases[k].value));
        for (int i = 0; i < 256; ++i) ASSERT_EQ(bitAt(f, uint64_t(i)), cases[k].expectedBit(i)) << "case " << k << " bit " << i;
    }
}

TEST(GradientHashes, NearDuplicatesStayAboveTheDefaultThreshold) {
    const GreyImage a = photoLike(400, 300, 21), b = perturbed(a, 22), other = photoLike(400, 300, 23);
    for (const char* key : {"ahash", "mhash", "dhash", "vhash", "ddhash"}) {
        auto m = createAlgorithm(key, {16, 1});
        EXPECT_GE(m->compare(m->extract(a), m->extract(b)), 90.0f) << key;
        EXPECT_LT(m->compare(m->extract(a), m->extract(other)), 90.0f) << key;
    }
}
