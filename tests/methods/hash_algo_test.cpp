#include <gtest/gtest.h>

#include "methods/algorithm.h"
#include "methods/hash_algo.h"
#include "common/test_images.h"
#include "methods/method_test_helpers.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

methods::HashAlgo& asHash(const std::unique_ptr<Algorithm>& m) {
    return dynamic_cast<methods::HashAlgo&>(*m);
}

// The hash with every one of its hashBits inverted; padding bits stay 0.
FeatureBytes complementBits(FeatureBytes f, uint64_t bits) {
    for (uint64_t i = 0; i < bits; ++i) f[i / 8] ^= uint8_t(1u << (i % 8));
    return f;
}

}  // namespace

TEST(HashAlgoCompare, IdenticalIs100AndComplementIs0) {
    const GreyImage img = photoLike(240, 180, 1);
    for (const char* key : kHashKeys)
        for (int n : {8, 12, 16, 64}) {
            SCOPED_TRACE(std::string(key) + " N=" + std::to_string(n));
            auto m = createAlgorithm(key, {n, 1});
            const FeatureBytes f = m->extract(img);
            EXPECT_EQ(m->compare(f, f), 100.0f);
            EXPECT_EQ(m->compare(f, complementBits(f, m->bitCount())), 0.0f);
        }
}

TEST(HashAlgoCompare, DistanceIsTheSmallestOverWholeHashesOfB) {
    auto m = createAlgorithm("dhash", {8, 1});
    const FeatureBytes a(8, 0);
    // b: one hash 8 bits away, one 2 bits away, then 7 stray bytes that are
    // not a whole hash (and would be a perfect match if read).
    FeatureBytes b = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ(m->compare(a, b), float((1 - 2.0 / 64) * 100));
    // Only the first hash of a counts: 0xFF against 0x81 is 6 bits, while
    // a's second hash (all zero) would be 2.
    const FeatureBytes a2 = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const FeatureBytes b2 = {0x81, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ(m->compare(a2, b2), float((1 - 6.0 / 64) * 100));
}

// Stored padding bits are never part of a hash; set ones (a damaged cache
// entry) must not push the distance beyond the hash's bits.
TEST(HashAlgoCompare, PaddingBitsAreClampedToTheHashLength) {
    struct Case {
        const char* key;
        int n;
        size_t bytes;
    } cases[] = {{"ahash", 12, 24}, {"dhash", 3, 8}, {"ddhash", 5, 8}, {"bhash", 60, 456}};
    for (const auto& c : cases) {
        auto m = createAlgorithm(c.key, {c.n, 1});
        const FeatureBytes ones(c.bytes, 0xFF), zeros(c.bytes, 0);
        EXPECT_EQ(m->compare(ones, zeros), 0.0f) << c.key << " N=" << c.n;
        EXPECT_EQ(m->compare(zeros, ones), 0.0f) << c.key << " N=" << c.n;
    }
}

TEST(HashAlgoCompare, ShorterThanOneHashGivesZero) {
    struct Case {
        const char* key;
        int n;
        size_t length;
    } cases[] = {
        {"dhash", 8, 7}, {"dhash", 8, 0}, {"phash", 16, 7}, {"dhash", 16, 31}, {"ddhash", 16, 63}, {"ahash", 12, 23},
    };
    for (const auto& c : cases) {
        auto m = createAlgorithm(c.key, {c.n, 1});
        const FeatureBytes shortOne(c.length, 0), full((m->bitCount() + 63) / 64 * 8, 0);
        EXPECT_EQ(m->compare(shortOne, full), 0.0f) << c.key << " " << c.length;
        EXPECT_EQ(m->compare(full, shortOne), 0.0f) << c.key << " " << c.length;
        EXPECT_EQ(m->compare(full, full), 100.0f) << c.key << " " << c.length;
    }
}

TEST(HashAlgoExtract, VariantCountIsClampedToOneToEight) {
    struct Case {
        int variants;
        size_t hashes;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 5}, {8, 8}, {9, 8}, {1000, 8}};
    const GreyImage img = photoLike(120, 90, 2);
    const FeatureBytes single = createAlgorithm("dhash", {16, 1})->extract(img);
    for (const auto& c : cases) {
        const FeatureBytes f = createAlgorithm("dhash", {16, c.variants})->extract(img);
        ASSERT_EQ(f.size(), 32 * c.hashes) << c.variants;
        EXPECT_TRUE(std::equal(single.begin(), single.end(), f.begin())) << c.variants;
    }
}

// Each stored orientation k is the hash of orient(image, k); a rotated or
// mirrored copy hashed with all variants therefore holds the original's hash.
TEST(HashAlgoExtract, RotatedCopyFoundOneWayOnly) {
    const GreyImage img = photoLike(200, 150, 4);
    for (const char* key : kHashKeys)
        for (int variants : {4, 8})
            for (int k = 1; k < variants; ++k) {
                SCOPED_TRACE(std::string(key) + " variants=" + std::to_string(variants) + " k=" + std::to_string(k));
                auto single = createAlgorithm(key, {16, 1});
                auto multi = createAlgorithm(key, {16, variants});
                const GreyImage turned = orient(img, k);
                const FeatureBytes original = single->extract(img);
                EXPECT_EQ(single->compare(original, multi->extract(turned)), 100.0f);
                // The other way only orientation 0 of the turned copy is used.
                const FeatureBytes turnedSingle = single->extract(turned);
                EXPECT_EQ(multi->compare(multi->extract(img), turnedSingle),
                          single->compare(original, turnedSingle));
            }
    auto multi = createAlgorithm("dhash", {16, 4});
    auto single = createAlgorithm("dhash", {16, 1});
    EXPECT_EQ(single->compare(single->extract(img), multi->extract(orient(img, 1))), 100.0f);
    EXPECT_LT(multi->compare(multi->extract(img), single->extract(orient(img, 1))), 90.0f);
}

TEST(HashAlgoExtract, LargeImagesAreBroughtTo512BeforeTheVariants) {
    struct Case {
        int w, h, tw, th;
    } cases[] = {{1024, 768, 512, 384}, {700, 1400, 256, 512}, {2000, 3, 512, 1}};
    for (const auto& c : cases) {
        const GreyImage img = photoLike(c.w, c.h, 5);
        auto multi = createAlgorithm("ahash", {8, 4});
        auto& hash = asHash(multi);
        const GreyImage small = resampleArea(img, c.tw, c.th);
        FeatureBytes expected;
        for (int k = 0; k < 4; ++k) {
            const FeatureBytes one = hash.hashOne(orient(small, k));
            expected.insert(expected.end(), one.begin(), one.end());
        }
        EXPECT_EQ(multi->extract(img), expected) << c.w << "x" << c.h;
        // A single hash uses the image as it is.
        EXPECT_EQ(createAlgorithm("ahash", {8, 1})->extract(img), hash.hashOne(img)) << c.w << "x" << c.h;
    }
}

TEST(HashAlgoIsFlat, CountsOnlyOrientationZero) {
    struct Case {
        const char* key;
        int n;
        FeatureBytes feature;
        bool flat;
    } cases[] = {
        {"dhash", 8, FeatureBytes(8, 0), true},
        {"dhash", 8, FeatureBytes(8, 0xFF), true},
        {"dhash", 8, {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"dhash", 8, FeatureBytes(7, 0), false},
        {"dhash", 8, {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"dhash", 8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
        // 144 bits of N = 12: all of them set is flat, the padding is not counted.
        {"ahash", 12, complementBits(FeatureBytes(24, 0), 144), true},
        {"phash", 16, {0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"phash", 16, {0, 0, 0, 0x10, 0, 0, 0, 0}, true},
        {"phash", 16, {1, 0, 0, 0x10, 0, 0, 0, 0}, false},
        {"phash", 16, FeatureBytes(8, 0xFF), true},
        {"bhash", 16, {1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(createAlgorithm(c.key, {c.n, 1})->isFlat(c.feature), c.flat)
            << c.key << " N=" << c.n << " bytes=" << c.feature.size();
}

TEST(HashAlgoParams, SizeBelowOneActsAsOne) {
    for (int n : {0, -5}) {
        auto m = createAlgorithm("dhash", {n, 1});
        EXPECT_EQ(m->bitCount(), 1u);
        const FeatureBytes f = m->extract(photoLike(64, 48, 6));
        EXPECT_EQ(f.size(), 8u);
        EXPECT_EQ(m->compare(f, f), 100.0f);
    }
}
