#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "methods/algorithm.h"
#include "methods/pixel_metrics.h"
#include "common/test_images.h"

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
        EXPECT_FLOAT_EQ(m->compareAtLeast(c.a, c.b, 0), c.expected) << c.key;
        // A pair that cannot reach the threshold may be given up as 0.
        EXPECT_FLOAT_EQ(m->compareAtLeast(c.a, c.b, 99), c.expected >= 99 ? c.expected : 0.0f) << c.key;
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

namespace {

// The pixel metrics as first written: one byte at a time, the SSIM cross sum
// of a block in full before its term is added. The fast versions must give
// these values bit for bit.
namespace reference {

float percent(double s) {
    if (!(s > 0.0)) return 0.0f;
    return static_cast<float>(std::min(s, 100.0));
}

float mse(const FeatureBytes& a, const FeatureBytes& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += uint32_t((int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i])));
    return percent((1.0 - (double(sum) / double(n)) / 65025.0) * 100.0);
}

float mae(const FeatureBytes& a, const FeatureBytes& b) {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += uint32_t(std::abs(int(a[i]) - int(b[i])));
    return percent((1.0 - (double(sum) / double(n)) / 255.0) * 100.0);
}

double ssimScore(const FeatureBytes& a, const FeatureBytes& b, int s, int w, double q) {
    const int nb = s / w, count = nb * nb;
    const size_t pixels = size_t(s) * size_t(s);
    if (a.size() != pixels + 16 * size_t(count) || b.size() != a.size()) return -2.0;
    const double c1 = 6.5025, c2 = 58.5225, wpx = double(w) * double(w);
    double sumA[16], sumB[16], muA[16], muB[16], varA[16], varB[16], bound[16], upper = 0;
    for (int i = 0; i < count; ++i) {
        sumA[i] = double(readU64(a, pixels + 16 * size_t(i)));
        sumB[i] = double(readU64(b, pixels + 16 * size_t(i)));
        const double sqA = double(readU64(a, pixels + 16 * size_t(i) + 8));
        const double sqB = double(readU64(b, pixels + 16 * size_t(i) + 8));
        muA[i] = sumA[i] / wpx;
        muB[i] = sumB[i] / wpx;
        varA[i] = (sqA - sumA[i] * sumA[i] / wpx) / (wpx - 1);
        varB[i] = (sqB - sumB[i] * sumB[i] / wpx) / (wpx - 1);
        bound[i] = ((2 * muA[i] * muB[i] + c1) / (muA[i] * muA[i] + muB[i] * muB[i] + c1)) *
                   ((2 * std::sqrt(std::max(varA[i], 0.0) * std::max(varB[i], 0.0)) + c2) / (varA[i] + varB[i] + c2));
        upper += bound[i];
    }
    const double goal = count * q - 0.000000001;
    if (goal > upper) return -2.0;
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const size_t origin = size_t(i / nb) * w * size_t(s) + size_t(i % nb) * w;
        uint64_t cross = 0;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                cross += uint64_t(a[origin + size_t(y) * s + size_t(x)]) * b[origin + size_t(y) * s + size_t(x)];
        const double cov = (double(cross) - sumA[i] * sumB[i] / wpx) / (wpx - 1);
        total += (2 * muA[i] * muB[i] + c1) * (2 * cov + c2) /
                 ((varA[i] + varB[i] + c2) * (muA[i] * muA[i] + muB[i] * muB[i] + c1));
        upper -= bound[i];
        if (goal > total + upper) return -2.0;
    }
    return total / count;
}

float ssimAtLeast(const FeatureBytes& a, const FeatureBytes& b, int s, int w, float threshold) {
    const double sc = ssimScore(a, b, s, w, threshold <= 0.0f ? -1e18 : double(threshold) / 100.0);
    return sc < -1.5 ? 0.0f : percent(sc * 100.0);
}

}  // namespace reference

// Photo-like pictures, near copies of them (resized, brightened, noisy, a few
// pixels retouched, a band inverted at the top or the bottom), a gradient, a
// picture flat in its top half, noise, and the extremes 0 and 255.
std::vector<GreyImage> referencePictures() {
    std::vector<GreyImage> v;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        const GreyImage p = photoLike(320, 240, 900 + seed);
        v.push_back(p);
        v.push_back(perturbed(p, 950 + seed));
        GreyImage touched = p;
        Lcg rng(seed);
        for (uint8_t& x : touched.pixels)
            if (rng.range(0, 9) == 0) x = uint8_t(std::clamp(int(x) + rng.range(-12, 12), 0, 255));
        if (seed % 2) std::fill_n(touched.pixels.begin(), 320 * 40, uint8_t(255));
        v.push_back(touched);
    }
    // Copies that start badly and end well, and the other way round: a pair
    // may look lost after the first rows and still reach the threshold.
    for (size_t rows : {size_t(30), size_t(120)}) {
        GreyImage flipped = v[0];
        for (size_t i = 0; i < 320 * rows; ++i) flipped.pixels[i] = uint8_t(255 - flipped.pixels[i]);
        v.push_back(flipped);
        GreyImage tail = v[0];
        for (size_t i = tail.pixels.size() - 320 * rows; i < tail.pixels.size(); ++i) tail.pixels[i] = uint8_t(255 - tail.pixels[i]);
        v.push_back(tail);
    }
    v.push_back(makeImage(256, 256, [](int, int y) { return y; }));
    v.push_back(makeImage(256, 256, [](int x, int y) { return y < 128 ? 90 : (x * 7 + y * 3) % 256; }));
    Lcg rng(7);
    v.push_back(makeImage(256, 256, [&](int, int) { return int(rng.next() % 256); }));
    v.push_back(uniform(64, 64, 0));
    v.push_back(uniform(64, 64, 255));
    v.push_back(uniform(64, 64, 128));
    v.push_back(makeImage(256, 256, [](int x, int y) { return ((x / 16 + y / 16) % 2) ? 255 : 0; }));
    return v;
}

void expectSameBits(float got, float expected, const std::string& where) {
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << where << ": " << got << " vs " << expected;
}

const float kReferenceThresholds[] = {-1.0f, 0.0f, 0.5f, 30.0f, 50.0f, 65.0f, 70.0f, 80.0f, 87.0f,
                                      90.0f, 95.0f, 97.0f, 99.0f, 99.99f, 100.0f, 101.0f};

}  // namespace

// compare is the reference value for every pair. compareAtLeast of MSE and
// MAE is too whenever it reaches the threshold; below it the value may be 0.
// The SSIM family gives up only where the reference gives up, so its
// compareAtLeast matches the reference's always.
TEST(PixelMetricsReference, EveryValueMatchesTheFirstImplementation) {
    const std::vector<GreyImage> pictures = referencePictures();
    for (const char* key : {"mse", "mae", "ssim", "mssim"}) {
        auto m = createAlgorithm(key, {});
        std::vector<FeatureBytes> f;
        for (const GreyImage& p : pictures) f.push_back(m->extract(p));
        const bool ssim = std::string(key) == "ssim" || std::string(key) == "mssim";
        const int s = m->inputWidth(), w = std::string(key) == "ssim" ? 256 : 32;
        for (size_t i = 0; i < f.size(); ++i)
            for (size_t j = 0; j < f.size(); ++j) {
                const std::string pair = std::string(key) + " " + std::to_string(i) + "/" + std::to_string(j);
                const float full = std::string(key) == "mse"   ? reference::mse(f[i], f[j])
                                   : std::string(key) == "mae" ? reference::mae(f[i], f[j])
                                                               : reference::ssimAtLeast(f[i], f[j], s, w, 0.0f);
                expectSameBits(m->compare(f[i], f[j]), full, pair);
                // The fixed thresholds, and those at the pair's own value and
                // one float step either side of it.
                std::vector<float> thresholds(std::begin(kReferenceThresholds), std::end(kReferenceThresholds));
                thresholds.insert(thresholds.end(), {full, std::nextafter(full, 0.0f), std::nextafter(full, 200.0f)});
                for (float t : thresholds) {
                    const std::string where = pair + " t=" + std::to_string(t);
                    const float got = m->compareAtLeast(f[i], f[j], t);
                    if (ssim) {
                        expectSameBits(got, reference::ssimAtLeast(f[i], f[j], s, w, t), where);
                    } else if (full >= t || got != 0.0f) {
                        expectSameBits(got, full, where);
                    } else {
                        EXPECT_LT(full, t) << where;
                    }
                }
            }
    }
}

// Vectors of any length: MSE and MAE over the common prefix, including
// lengths that end between two vector steps and runs past a lane flush.
TEST(PixelMetricsReference, ErrorMetricsOnRaggedLengths) {
    auto mse = createAlgorithm("mse", {}), mae = createAlgorithm("mae", {});
    Lcg rng(11);
    auto randomBytes = [&](size_t n, int lo, int hi) {
        FeatureBytes v(n);
        for (uint8_t& x : v) x = uint8_t(rng.range(lo, hi));
        return v;
    };
    for (size_t n : {size_t(1), size_t(15), size_t(31), size_t(33), size_t(255), size_t(257), size_t(1023),
                     size_t(1024), size_t(1025), size_t(70001)}) {
        for (const auto& [a, b] : {std::pair{randomBytes(n, 0, 255), randomBytes(n + 3, 0, 255)},
                                   std::pair{randomBytes(n, 100, 110), randomBytes(n, 98, 112)},
                                   std::pair{FeatureBytes(n, 0), FeatureBytes(n, 255)}}) {
            const std::string where = "n=" + std::to_string(n);
            expectSameBits(mse->compare(a, b), reference::mse(a, b), "mse " + where);
            expectSameBits(mae->compare(a, b), reference::mae(a, b), "mae " + where);
            for (float t : kReferenceThresholds) {
                for (const auto& [m, full] : {std::pair{mse.get(), reference::mse(a, b)},
                                              std::pair{mae.get(), reference::mae(a, b)}}) {
                    const float got = m->compareAtLeast(a, b, t);
                    if (full >= t || got != 0.0f) expectSameBits(got, full, std::string(m->name()) + " " + where);
                    else EXPECT_LT(full, t) << m->name() << " " << where;
                }
            }
        }
    }
}
