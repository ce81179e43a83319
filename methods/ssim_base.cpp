// SsimBase: block records at extraction, the mean block SSIM with upper
// bounds that let a pair go as soon as it cannot reach the threshold.
#include "methods/ssim_base.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "methods/pixel_sums.h"
#include "methods/ssim_terms.h"

namespace imagotwin::methods {

namespace {

constexpr double kNotComparable = -2.0;

// A clamp that also sends NaN (from damaged block records) to 0.
float percent(double s) {
    if (!(s > 0.0)) return 0.0f;
    return static_cast<float>(std::min(s, 100.0));
}

uint64_t loadU64(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void storeU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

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

namespace {

// A block's SSIM grows with its cross sum when lum and den are positive, as
// they are for block records that match their pixels. Only then does a bound
// on the cross sum bound the block's SSIM.
bool growsWithCross(const ssimTerms::Terms& t, size_t i) { return t.lum[i] > 0 && t.den[i] > 0; }

// Rows of a large block summed between two looks at its bound, and the rows
// after which it stops looking: unrelated pairs of photographs go within the
// first 160 of SSIM's 256 rows nearly all, and the sums of squares the looks
// need cost the pairs that stay as much again as their cross sum.
constexpr size_t kBandRows = 32;
constexpr size_t kLookedRows = 160;

// The largest cross sum the block can still reach after its first rows gave
// `done`: by Cauchy-Schwarz the rows left add at most
// (sqrt(Na * Nb) + Ra * Rb) / m, m their pixels, Ra and Rb their sums, Na =
// m * (their sum of squares) - Ra^2 and Nb likewise. What the rows left hold
// is the block record less what the rows so far hold. Every term under the
// square root is an exact integer (below 2^48 for grey bytes in a block of at
// most 2^16 pixels); the margin covers the rounding of the rest. Nothing (a
// negative value) when the records cannot be those of the block's pixels.
double crossCeiling(const pixelSums::WindowStats& done, uint64_t left, uint64_t sumA, uint64_t sumSqA,
                    uint64_t sumB, uint64_t sumSqB) {
    if (sumA < done.sumA || sumB < done.sumB || sumSqA < done.sumSqA || sumSqB < done.sumSqB) return -1;
    const uint64_t ra = sumA - done.sumA, rb = sumB - done.sumB;
    const uint64_t qa = sumSqA - done.sumSqA, qb = sumSqB - done.sumSqB;
    if (ra > 255 * left || rb > 255 * left || qa > 255 * ra || qb > 255 * rb) return -1;
    if (left * qa < ra * ra || left * qb < rb * rb) return -1;
    const double spread = std::sqrt(double(left * qa - ra * ra) * double(left * qb - rb * rb));
    const double ceiling = double(done.cross) + (spread + double(ra * rb)) / double(left);
    return ceiling + ceiling * 1e-12 + 1;
}

}  // namespace

double SsimBase::score(FeatureView a, FeatureView b, double q) const {
    const int32_t s = inputWidth();
    const int32_t w = windowSize_;
    const int32_t nb = w > 0 ? s / w : 0;
    const int32_t count = nb * nb;
    const size_t pixels = size_t(s) * size_t(s);
    const size_t expected = pixels + 16 * size_t(count);
    if (count < 1 || count > 16 || a.size() != expected || b.size() != expected) return kNotComparable;

    // The terms of every block from the records, several blocks at a time.
    const ssimTerms::Area& area = area_;
    ssimTerms::Records records;
    ssimTerms::loadRecords(a.data() + pixels, b.data() + pixels, size_t(count), records);
    ssimTerms::Terms terms;
    ssimTerms::fromRecords(records, size_t(count), area, terms);
    double upper = 0;
    for (int32_t i = 0; i < count; ++i) upper += terms.bound[i];

    const double goal = count * q - 0.000000001;
    if (goal > upper) return kNotComparable;

    double total = 0;
    // A large block with a goal is summed band by band, and left as soon as
    // even the largest cross sum its remaining rows allow cannot reach the
    // goal. That gives up exactly where the whole block's sum would: the
    // score grows with the cross sum, and so do its roundings.
    // Only the byte dot product gives the sums of squares beside the cross
    // sum at little cost; with the older kernels they take three passes,
    // more than the unrelated pairs save.
    const bool banded = q > 0 && size_t(w) > kBandRows && w <= 256 &&
                        pixelSums::bestIsa() == pixelSums::Isa::avx512vnni;
    double rowScores[4];  // the SSIM of each block of the current block row
    for (int32_t i = 0; i < count; ++i) {
        const size_t origin = size_t(i / nb) * w * size_t(s) + size_t(i % nb) * w;
        double score;
        if (banded) {
            const uint8_t* ra = a.data() + pixels + 16 * size_t(i);
            const uint8_t* rb = b.data() + pixels + 16 * size_t(i);
            const bool bounded = growsWithCross(terms, size_t(i));
            const double rest = upper - terms.bound[i];
            pixelSums::WindowStats done;
            size_t y = 0;
            for (; y + kBandRows < size_t(w) && y < kLookedRows; y += kBandRows) {
                const size_t at = origin + y * size_t(s);
                const pixelSums::WindowStats band =
                    pixelSums::stats({a.data() + at, b.data() + at, size_t(w), kBandRows, size_t(s)});
                done.cross += band.cross;
                done.sumA += band.sumA;
                done.sumB += band.sumB;
                done.sumSqA += band.sumSqA;
                done.sumSqB += band.sumSqB;
                if (!bounded) continue;
                const uint64_t left = uint64_t(size_t(w) - y - kBandRows) * uint64_t(w);
                const double ceiling =
                    crossCeiling(done, left, loadU64(ra), loadU64(ra + 8), loadU64(rb), loadU64(rb + 8));
                if (ceiling >= 0 && goal > total + ssimTerms::score(terms, size_t(i), ceiling, area) + rest)
                    return kNotComparable;
            }
            const size_t at = origin + y * size_t(s);
            const uint64_t cross =
                done.cross + pixelSums::cross({a.data() + at, b.data() + at, size_t(w), size_t(w) - y, size_t(s)});
            score = ssimTerms::score(terms, size_t(i), double(cross), area);
        } else {
            // A block row in one pass: summing blocks that a give-up leaves
            // unused costs less than a pass per block.
            if (i % nb == 0) {
                uint64_t rowCross[4];
                pixelSums::crossPerStrip({a.data() + origin, b.data() + origin, size_t(s), size_t(w), size_t(s)},
                                         size_t(w), rowCross);
                double crossValues[4];
                for (int32_t k = 0; k < nb; ++k) crossValues[k] = double(rowCross[k]);
                ssimTerms::scores(terms, size_t(i), crossValues, size_t(nb), area, rowScores);
            }
            score = rowScores[i % nb];
        }
        total += score;
        upper -= terms.bound[i];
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
