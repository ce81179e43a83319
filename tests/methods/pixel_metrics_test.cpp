#include <gtest/gtest.h>

#include "methods/algorithm.h"
#include "methods/pixel_metrics.h"
#include "methods/test_images.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

uint64_t readU64(const FeatureBytes& f, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | f[at + size_t(i)];
    return v;
}

void writeU64(FeatureBytes& f, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

GreyImage negative(const GreyImage& img) {
    GreyImage n = img;
    for (uint8_t& p : n.pixels) p = uint8_t(255 - p);
    return n;
}

}  // namespace

TEST(ErrorMetrics, Table) {
    struct Case {
        const char* key;
        FeatureBytes a, b;
        float expected;
    } cases[] = {
        {"mse", FeatureBytes(1024, 77), FeatureBytes(1024, 77), 100},
        {"mse", FeatureBytes(1024, 0), FeatureBytes(1024, 255), 0},
        {"mse", FeatureBytes(1024, 100), FeatureBytes(1024, 151), 96},  // 51^2 / 65025 = 4 %
        {"mae", FeatureBytes(1024, 100), FeatureBytes(1024, 151), 80},
        {"mae", FeatureBytes(1024, 0), FeatureBytes(1024, 255), 0},
        {"mse", {}, {}, 100},
        {"mae", {}, FeatureBytes(1024, 9), 100},
        // Only the common prefix counts.
        {"mse", FeatureBytes(10, 40), [] { FeatureBytes f(1024, 250); std::fill_n(f.begin(), 10, 40); return f; }(), 100},
        {"mae", {0, 255}, {255, 255, 0}, 50},
    };
    for (const auto& c : cases) {
        auto m = createAlgorithm(c.key, {});
        EXPECT_FLOAT_EQ(m->compare(c.a, c.b), c.expected) << c.key << " " << c.a.size() << "/" << c.b.size();
        EXPECT_FLOAT_EQ(m->compareAtLeast(c.a, c.b, 99), c.expected) << c.key;
    }
}

TEST(SsimExtract, PixelsThenBlockRecords) {
    // Each 32 x 32 block of the 128 x 128 MSSIM input has its own grey.
    const GreyImage img = makeImage(128, 128, [](int x, int y) { return 5 + 10 * ((y / 32) * 4 + x / 32); });
    const FeatureBytes f = createAlgorithm("mssim", {})->extract(img);
    ASSERT_EQ(f.size(), 16384u + 16 * 16);
    EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), f.begin()));
    for (size_t i = 0; i < 16; ++i) {
        const uint64_t v = 5 + 10 * i;
        EXPECT_EQ(readU64(f, 16384 + 16 * i), 1024 * v) << i;
        EXPECT_EQ(readU64(f, 16384 + 16 * i + 8), 1024 * v * v) << i;
    }
    const FeatureBytes s = createAlgorithm("ssim", {})->extract(uniform(300, 200, 255));
    ASSERT_EQ(s.size(), 65552u);
    EXPECT_EQ(readU64(s, 65536), 65536u * 255);
    EXPECT_EQ(readU64(s, 65544), 65536u * 255 * 255);
}

TEST(SsimCompare, Table) {
    const GreyImage photo = photoLike(300, 220, 51);
    const GreyImage contrast = makeImage(256, 256, [](int x, int y) { return ((x / 16 + y / 16) % 2) ? 240 : 15; });
    struct Case {
        GreyImage a, b;
        float expected, tolerance;
    } cases[] = {
        {photo, photo, 100, 0},
        {uniform(64, 64, 90), uniform(80, 50, 90), 100, 0},
        {contrast, negative(contrast), 0, 0},
        {uniform(64, 64, 0), uniform(64, 64, 255), 0.0099990f, 1e-8f},
    };
    for (const char* key : {"ssim", "mssim"}) {
        auto m = createAlgorithm(key, {});
        for (size_t k = 0; k < std::size(cases); ++k) {
            const FeatureBytes a = m->extract(cases[k].a), b = m->extract(cases[k].b);
            EXPECT_NEAR(m->compare(a, b), cases[k].expected, cases[k].tolerance) << key << " case " << k;
            EXPECT_NEAR(m->compare(b, a), cases[k].expected, cases[k].tolerance) << key << " case " << k;
        }
    }
}

TEST(SsimCompare, WrongLengthsGiveZero) {
    const GreyImage img = photoLike(200, 200, 52);
    auto ssim = createAlgorithm("ssim", {});
    auto mssim = createAlgorithm("mssim", {});
    const FeatureBytes s = ssim->extract(img), ms = mssim->extract(img);
    FeatureBytes cut = ms;
    cut.resize(cut.size() - 1);
    FeatureBytes longer = ms;
    longer.push_back(0);
    struct Case {
        const Algorithm* m;
        const FeatureBytes* a;
        const FeatureBytes* b;
    } cases[] = {
        {mssim.get(), &ms, &s}, {ssim.get(), &s, &ms}, {mssim.get(), &ms, &cut}, {mssim.get(), &longer, &ms},
    };
    const FeatureBytes empty;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        EXPECT_EQ(c.m->compare(*c.a, *c.b), 0.0f) << k;
        EXPECT_EQ(c.m->compare(*c.b, *c.a), 0.0f) << k;
        EXPECT_EQ(c.m->compareAtLeast(*c.a, *c.b, 50), 0.0f) << k;
        EXPECT_EQ(c.m->compare(*c.a, empty), 0.0f) << k;
    }
    EXPECT_EQ(mssim->compare(ms, ms), 100.0f);
}

// compareAtLeast either returns compare or, when the result is certainly
// below the threshold, 0 — also for pairs it abandons after a few blocks.
TEST(SsimCompareAtLeast, MatchesCompareOrStopsBelowThreshold) {
    const GreyImage a = photoLike(256, 256, 61), similar = perturbed(a, 62), other = photoLike(256, 256, 63);
    // The top rows of `partly` are a's negative: its first MSSIM blocks score
    // about -1, the rest close to 1, so it is dropped block by block.
    GreyImage partly = a;
    for (size_t i = 0; i < 256 * 80; ++i) partly.pixels[i] = uint8_t(255 - partly.pixels[i]);
    for (const char* key : {"ssim", "mssim"}) {
        auto m = createAlgorithm(key, {});
        const FeatureBytes fa = m->extract(a);
        for (const GreyImage* b : {&a, &similar, &other, static_cast<const GreyImage*>(&partly)}) {
            const FeatureBytes fb = m->extract(*b);
            const float full = m->compare(fa, fb);
            for (float t : {0.0f, 10.0f, 30.0f, 50.0f, 70.0f, 90.0f, 99.0f, 100.0f}) {
                const float r = m->compareAtLeast(fa, fb, t);
                if (full >= t + 0.001f) {
                    EXPECT_FLOAT_EQ(r, full) << key << " t=" << t;
                } else if (full < t - 0.001f) {
                    EXPECT_EQ(r, 0.0f) << key << " t=" << t << " full=" << full;
                }
            }
        }
    }
}

// Block records that promise little variance in b while the pixels agree
// with a: the bound says "below 0.9" although the cross sum would give a
// perfect score. compareAtLeast must trust the bound and skip the pixels.
TEST(SsimCompareAtLeast, UpperBoundDecidesWithoutPixels) {
    for (const char* key : {"ssim", "mssim"}) {
        auto m = createAlgorithm(key, {});
        const FeatureBytes a = m->extract(photoLike(256, 256, 71));
        FeatureBytes b = a;
        const size_t pixels = size_t(m->inputWidth()) * size_t(m->inputHeight());
        const double w = key == std::string("ssim") ? 65536.0 : 1024.0;
        for (size_t at = pixels; at < b.size(); at += 16) {
            const uint64_t sum = readU64(b, at);
            writeU64(b, at + 8, uint64_t(double(sum) * double(sum) / w) + 1);  // variance about 0
        }
        EXPECT_EQ(m->compare(a, b), 100.0f) << key;
        EXPECT_EQ(m->compareAtLeast(a, b, 90), 0.0f) << key;
        EXPECT_EQ(m->compareAtLeast(a, b, 0), 100.0f) << key;
    }
}

TEST(SsimCrossSum, ExactAtTheLargestBlock) {
    const FeatureBytes white(256 * 256, 255);
    EXPECT_EQ(methods::crossSum(white.data(), white.data(), 256, 256, 256), 65536ull * 255 * 255);
    const GreyImage a = photoLike(64, 64, 81), b = photoLike(64, 64, 82);
    uint64_t expected = 0;
    for (int y = 8; y < 40; ++y)
        for (int x = 16; x < 48; ++x) expected += uint64_t(a.at(x, y)) * b.at(x, y);
    EXPECT_EQ(methods::crossSum(&a.pixels[8 * 64 + 16], &b.pixels[8 * 64 + 16], 32, 32, 64), expected);
}
