/*
 * Checks the method registry through its public functions. createAlgorithm builds an algorithm
 * from an exact key and options that hold a hash size and a variant count. The first test pins,
 * for each key, the display name, default threshold, bit count and feature size, the input size
 * from methodInputSize and the cache version from findMethod. Other tests pin which keys count as
 * bit hashes and how similarityFromDistance and effectiveThreshold turn raw numbers into
 * percentages. The last test checks that compareAtLeast, signature, mayMatch and isFlat cope with
 * feature vectors of any length and content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "methods/algorithm.h"
#include "methods/gradient_hashes.h"
#include "methods/method_table.h"
#include "common/test_images.h"
#include "methods/method_test_helpers.h"

using namespace imagotwin;
using namespace imagotwin::testing;

// For hash rows the one-variant size is bitCount / 8, and four variants multiply it by four; for
// example, ddhash has 512 bits, so 64 bytes, so 256. Rows with bitCount 0 give the same size for
// one or four variants, so their variant count does not change the feature length.
TEST(CreateAlgorithm, EveryKeyWithItsNameDefaultAndFeatureLayout) {
    struct Case {
        const char* key;
        const char* name;
        float threshold;
        uint64_t bits;      // bitCount at hash size 16
        size_t single;      // feature bytes, one variant
        size_t fourWays;    // feature bytes with variants 4
        int32_t inputWidth, inputHeight;  // at hash size 16
        const char* tag;    // feature cache tag suffix
    } cases[] = {
        {"dhash", "dHash (Difference Hash)", 90, 256, 32, 128, 17, 16, "@v2"},
        {"hash", "dHash (Difference Hash)", 90, 256, 32, 128, 17, 16, "@v2"},
        {"ahash", "aHash (Average Hash)", 90, 256, 32, 128, 16, 16, "@v2"},
        {"mhash", "mHash (Median Hash)", 90, 256, 32, 128, 16, 16, "@v2"},
        {"vhash", "vHash (Vertical Gradient)", 90, 256, 32, 128, 16, 17, "@v2"},
        {"ddhash", "ddHash (Double Gradient)", 90, 512, 64, 256, 17, 17, "@v2"},
        {"bhash", "bHash (Blockhash)", 90, 256, 32, 128, 256, 256, "@v2"},
        {"phash", "pHash (Perceptual Hash)", 90, 64, 8, 32, 32, 32, "@v2"},
        {"mse", "Mean Squared Error", 97, 0, 1024, 1024, 32, 32, "@v2"},
        {"mae", "Mean Absolute Error", 87, 0, 1024, 1024, 32, 32, "@v2"},
        {"ssim", "SSIM", 70, 0, 65552, 65552, 256, 256, "@v3"},
        {"mssim", "Mean SSIM (MSSIM)", 70, 0, 16640, 16640, 128, 128, "@v3"},
        {"levenshtein", "Levenshtein-Distanz", 65, 0, 1024, 1024, 32, 32, "@v2"},
        {"sift", "Sift3 (schnelle String-Distanz)", 65, 0, 1024, 1024, 32, 32, "@v2"},
    };
    // One seeded image serves every key, so the expected sizes are checked on the same pixels each
    // run.
    const GreyImage img = photoLike(300, 200, 7);
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the key to every failure reported inside this loop iteration.
        SCOPED_TRACE(c.key);
        auto one = createAlgorithm(c.key, {16, 1});
        auto four = createAlgorithm(c.key, {16, 4});
        // ASSERT stops the test before a null algorithm would be dereferenced below.
        ASSERT_TRUE(one && four);
        EXPECT_EQ(one->name(), c.name);
        EXPECT_EQ(one->defaultThreshold(), c.threshold);
        EXPECT_EQ(one->bitCount(), c.bits);
        EXPECT_EQ(one->extract(img).size(), c.single);
        EXPECT_EQ(four->extract(img).size(), c.fourWays);
        // methodInputSize takes the same key and options as createAlgorithm but builds no
        // algorithm.
        const InputSize input = methodInputSize(c.key, {16, 1});
        EXPECT_EQ(input.width, c.inputWidth);
        EXPECT_EQ(input.height, c.inputHeight);
        // The tag is "@v" followed by cacheVersion, so only ssim and mssim are at version 3 here.
        EXPECT_EQ("@v" + std::to_string(findMethod(c.key)->cacheVersion), c.tag);
    }
    // Every row of the method table has its case above.
    for (const MethodInfo& m : methodTable())
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.key == m.key; }))
            << m.key << " has no case";
}

// The key "hash" is an alias that yields a DHash, but keys are matched exactly: no case folding,
// no trimming and no prefix match.
TEST(CreateAlgorithm, KeysAreExact) {
    EXPECT_NE(dynamic_cast<methods::DHash*>(createAlgorithm("hash", {}).get()), nullptr);
    for (const char* key : {"Hash", "DHASH", "dhash ", " dhash", "", "sha256", "levenshtein2"})
        EXPECT_EQ(createAlgorithm(key, {}), nullptr) << '"' << key << '"';
    // A six-character view with a trailing NUL must fail, so the lookup compares the whole view
    // and does not stop at the NUL as a C string would.
    EXPECT_EQ(createAlgorithm(std::string_view("dhash\0", 6), {}), nullptr);
    // An unknown key gives an input size with width 0 rather than an error.
    EXPECT_EQ(methodInputSize("Hash", {}).width, 0);
}

// The alias "hash" counts as a bit hash; pixel, structure and string methods do not, and neither
// do keys that differ in case or whitespace.
TEST(IsHashMethodKey, ExactlyTheBitHashes) {
    for (const char* key : {"hash", "dhash", "ahash", "bhash", "mhash", "phash", "vhash", "ddhash"})
        EXPECT_TRUE(isHashMethodKey(key)) << key;
    for (const char* key : {"mse", "mae", "ssim", "mssim", "levenshtein", "sift", "DHash", "phash ", ""})
        EXPECT_FALSE(isHashMethodKey(key)) << key;
}

// Each expected value equals 100 × (1 − distance / max(a, b)), clamped to [0, 100]. For example,
// {10, 5, 20} gives 1 − 10/20 = 50, {1.5, 4, 3} gives 1 − 1.5/4 = 62.5, and −3 over 4 would be
// 175, which clamps to 100. With both lengths 0, a distance of 0 gives 100 and any other distance
// gives 0.
TEST(SimilarityFromDistance, Table) {
    struct Case {
        double distance;
        uint64_t a, b;
        float expected;
    } cases[] = {
        {0, 0, 0, 100},      {5, 0, 0, 0},         {2, 4, 4, 50},      {0, 1024, 1024, 100},
        {1024, 1024, 1024, 0}, {10, 5, 20, 50},    {1.5, 4, 3, 62.5f}, {-3, 4, 4, 100},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(similarityFromDistance(c.distance, c.a, c.b), c.expected)
            << c.distance << " " << c.a << " " << c.b;
}

// Exact mode always yields 100. Otherwise a negative request (−1 or −0.5) falls back to the method
// default, while 0 and 100 are kept as given.
TEST(EffectiveThreshold, RequestDefaultAndExactMode) {
    struct Case {
        bool exact;
        float request, methodDefault, expected;
    } cases[] = {
        {true, 50, 90, 100}, {true, -1, 65, 100}, {false, 0, 90, 0},    {false, -1, 90, 90},
        {false, -1, 97, 97}, {false, 75, 65, 75}, {false, -0.5f, 70, 70}, {false, 100, 87, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(effectiveThreshold(c.exact, c.request, c.methodDefault), c.expected)
            << c.exact << " " << c.request;
}

// Damaged or foreign feature vectors (from an old cache, another method, a
// cut-off file) must never crash a comparison or leave [0, 100].
TEST(CompareRobustness, AnyLengthAndContentStaysInRange) {
    // Seeded, so the random byte vectors are the same on every run.
    Lcg rng(3);
    auto random = [&](size_t n) {
        FeatureBytes f(n);
        for (uint8_t& b : f) b = uint8_t(rng.next());
        return f;
    };
    // The lengths sit around the feature sizes from the first test: 1024 ± 1, 16640, 65551 and
    // 65552, and 65536. There are also empty and short odd lengths.
    const std::vector<FeatureBytes> odd = {{},         random(1),     random(7),     random(9),
                                           random(1023), random(1025), random(16640), random(65551),
                                           random(65552), random(65536)};
    const GreyImage img = photoLike(200, 150, 11);
    for (const char* key : kAllKeys) {
        SCOPED_TRACE(key);
        // Eight variants, so the real vector differs in length from the four-variant sizes in the
        // first test.
        auto m = createAlgorithm(key, {16, 8});
        const FeatureBytes real = m->extract(img);
        // Each odd vector is compared with itself and with a real extracted vector, in both
        // argument orders.
        for (const FeatureBytes& f : odd)
            for (const FeatureBytes* other : {&f, &real}) {
                // The thresholds are below 0, inside the range and above 100.
                for (float t : {-1.0f, 65.0f, 250.0f}) {
                    if (other == &f && t != 65.0f) continue;  // long self-pairs are slow for the exact distance
                    const float r = m->compareAtLeast(f, *other, t);
                    EXPECT_TRUE(r >= 0 && r <= 100) << f.size() << " " << t << " " << r;
                    // For a self-pair the swapped call is identical, so it is skipped.
                    if (other == &f) continue;
                    const float s = m->compareAtLeast(*other, f, t);
                    EXPECT_TRUE(s >= 0 && s <= 100) << f.size() << " " << t << " " << s;
                }
                // An empty signature means no pre-test is possible, so mayMatch must then accept
                // the pair.
                const FeatureBytes sa = m->signature(f), sb = m->signature(*other);
                if (sa.empty() || sb.empty()) {
                    EXPECT_TRUE(m->mayMatch(sa, sb, f.size(), other->size(), 65));
                }
                // Methods without bits must never report random data as flat.
                if (m->bitCount() == 0) {
                    EXPECT_FALSE(m->isFlat(f));
                }
            }
    }
}
