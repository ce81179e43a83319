// MSE, MAE and the SSIM family.
#include "methods/pixel_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imagotwin::methods {

namespace {

constexpr double kC1 = 6.5025;   // (0.01 * 255)^2
constexpr double kC2 = 58.5225;  // (0.03 * 255)^2
constexpr double kNotComparable = -2.0;

// A clamp that also sends NaN (from damaged block records) to 0.
float percent(double s) {
    if (!(s > 0.0)) return 0.0f;
    return static_cast<float>(std::min(s, 100.0));
}

uint64_t loadU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void storeU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// The sums are exact integers, as a double sum of the same terms would be up
// to 2^53 (far beyond any vector that fits in memory), and integer sums let
// the loops vectorise.
float MSE::compare(FeatureView a, FeatureView b) const {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int32_t d = int32_t(a[i]) - int32_t(b[i]);
        sum += uint32_t(d * d);
    }
    return percent((1.0 - (double(sum) / double(n)) / 65025.0) * 100.0);
}

float MAE::compare(FeatureView a, FeatureView b) const {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += uint32_t(std::abs(int32_t(a[i]) - int32_t(b[i])));
    return percent((1.0 - (double(sum) / double(n)) / 255.0) * 100.0);
}

// A row's products fit a 32-bit sum (at most 256 * 255 * 255) and each
// product 16 bits, so the loop becomes packed 16-bit multiplies and 32-bit adds.
uint64_t crossSum(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h, int32_t stride) {
    uint64_t total = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* ra = a + size_t(y) * size_t(stride);
        const uint8_t* rb = b + size_t(y) * size_t(stride);
        int32_t row = 0;
        for (int32_t x = 0; x < w; ++x) row += int32_t(ra[x]) * int32_t(rb[x]);
        total += uint64_t(row);
    }
    return total;
}

FeatureBytes SsimBase::extract(const GreyImage& image) const {
    const int32_t s = inputWidth();
    const int32_t w = windowSize_;
    const int32_t nb = s / w;
    FeatureBytes out = std::move(resampleArea(image, s, s).pixels);
    const size_t pixels = size_t(s) * size_t(s);
    out.resize(pixels + size_t(nb) * size_t(nb) * 16);
    for (int32_t i = 0; i < nb * nb; ++i) {
        const size_t origin = size_t(i / nb) * w * size_t(s) + size_t(i % nb) * w;
        uint64_t sum = 0, sumSq = 0;
        for (int32_t y = 0; y < w; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint64_t v = out[origin + size_t(y) * s + size_t(x)];
                sum += v;
                sumSq += v * v;
            }
        storeU64(&out[pixels + 16 * size_t(i)], sum);
        storeU64(&out[pixels + 16 * size_t(i) + 8], sumSq);
    }
    return out;
}

double SsimBase::score(FeatureView a, FeatureView b, double q) const {
    const int32_t s = inputWidth();
    const int32_t w = windowSize_;
    const int32_t nb = w > 0 ? s / w : 0;
    const int32_t count = nb * nb;
    const size_t pixels = size_t(s) * size_t(s);
    const size_t expected = pixels + 16 * size_t(count);
    if (count < 1 || count > 16 || a.size() != expected || b.size() != expected) return kNotComparable;

    struct Block {
        double sumA, sumB, muA, muB, varA, varB, bound;
    };
    Block blocks[16];
    const double wpx = double(w) * double(w);
    double upper = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* ra = a.data() + pixels + 16 * size_t(i);
        const uint8_t* rb = b.data() + pixels + 16 * size_t(i);
        Block& k = blocks[i];
        k.sumA = double(loadU64(ra));
        k.sumB = double(loadU64(rb));
        const double sumSqA = double(loadU64(ra + 8));
        const double sumSqB = double(loadU64(rb + 8));
        k.muA = k.sumA / wpx;
        k.muB = k.sumB / wpx;
        k.varA = (sumSqA - k.sumA * k.sumA / wpx) / (wpx - 1);
        k.varB = (sumSqB - k.sumB * k.sumB / wpx) / (wpx - 1);
        k.bound = ((2 * k.muA * k.muB + kC1) / (k.muA * k.muA + k.muB * k.muB + kC1)) *
                  ((2 * std::sqrt(std::max(k.varA, 0.0) * std::max(k.varB, 0.0)) + kC2) /
                   (k.varA + k.varB + kC2));
        upper += k.bound;
    }

    const double goal = count * q - 0.000000001;
    if (goal > upper) return kNotComparable;

    double total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Block& k = blocks[i];
        const size_t origin = size_t(i / nb) * w * size_t(s) + size_t(i % nb) * w;
        const double cross = double(crossSum(a.data() + origin, b.data() + origin, w, w, s));
        const double cov = (cross - k.sumA * k.sumB / wpx) / (wpx - 1);
        total += (2 * k.muA * k.muB + kC1) * (2 * cov + kC2) /
                 ((k.varA + k.varB + kC2) * (k.muA * k.muA + k.muB * k.muB + kC1));
        upper -= k.bound;
        if (goal > total + upper) return kNotComparable;
    }
    return total / count;
}

float SsimBase::compare(FeatureView a, FeatureView b) const {
    const double sc = score(a, b, -1e18);
    if (sc < -1.5) return 0.0f;
    return percent(sc * 100.0);
}

float SsimBase::compareAtLeast(FeatureView a, FeatureView b, float threshold) const {
    if (threshold <= 0.0f) return compare(a, b);
    const double sc = score(a, b, double(threshold) / 100.0);
    if (sc < -1.5) return 0.0f;
    return percent(sc * 100.0);
}

}  // namespace imagotwin::methods
