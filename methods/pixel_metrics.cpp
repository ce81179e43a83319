// MSE and MAE.
#include "methods/pixel_metrics.h"

#include <algorithm>
#include <limits>

#include "methods/pixel_sums.h"

namespace imagotwin::methods {

namespace {

// A clamp that also sends NaN to 0.
float percent(double s) {
    if (!(s > 0.0)) return 0.0f;
    return static_cast<float>(std::min(s, 100.0));
}

// The similarity of MSE and MAE from the sum of per-pixel errors over n
// pixels, each error at most maxError.
float errorSimilarity(uint64_t sum, size_t n, double maxError) {
    return percent((1.0 - (double(sum) / double(n)) / maxError) * 100.0);
}

// compareAtLeast of MSE and MAE: the error sum only grows, so the pair is
// given up (0) once the sum of the bytes seen so far exceeds the largest sum
// whose similarity could still reach threshold. The margin in that bound,
// 10^-6 of the whole error range, is far wider than the rounding of the
// similarity formula and of its conversion to float, so a pair that is given
// up would have come out below threshold; every pair that reaches it is
// summed to the end and gets the value compare gives.
template <uint64_t (*Sum)(const uint8_t*, const uint8_t*, size_t)>
float errorSimilarityAtLeast(FeatureView a, FeatureView b, float threshold, double maxError) {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    constexpr size_t kChunk = 256;
    constexpr double kMargin = 1e-6;
    const double limit = threshold > 0.0f ? (1.0 - double(threshold) / 100.0 + kMargin) * maxError * double(n)
                                          : std::numeric_limits<double>::infinity();
    uint64_t sum = 0;
    for (size_t at = 0; at < n; at += kChunk) {
        sum += Sum(a.data() + at, b.data() + at, std::min(kChunk, n - at));
        if (double(sum) > limit) return 0.0f;
    }
    return errorSimilarity(sum, n, maxError);
}

uint64_t squaredDiff(const uint8_t* a, const uint8_t* b, size_t n) { return pixelSums::squaredDiff(a, b, n); }
uint64_t absDiff(const uint8_t* a, const uint8_t* b, size_t n) { return pixelSums::absDiff(a, b, n); }

constexpr double kMaxSquaredError = 65025.0;  // 255^2
constexpr double kMaxAbsError = 255.0;

}  // namespace

// The sums are exact integers, as a double sum of the same terms would be up
// to 2^53 (far beyond any vector that fits in memory).
float MSE::compare(FeatureView a, FeatureView b) const {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    return errorSimilarity(pixelSums::squaredDiff(a.data(), b.data(), n), n, kMaxSquaredError);
}

float MSE::compareAtLeast(FeatureView a, FeatureView b, float threshold) const {
    return errorSimilarityAtLeast<squaredDiff>(a, b, threshold, kMaxSquaredError);
}

float MAE::compare(FeatureView a, FeatureView b) const {
    const size_t n = std::min(a.size(), b.size());
    if (n == 0) return 100.0f;
    return errorSimilarity(pixelSums::absDiff(a.data(), b.data(), n), n, kMaxAbsError);
}

float MAE::compareAtLeast(FeatureView a, FeatureView b, float threshold) const {
    return errorSimilarityAtLeast<absDiff>(a, b, threshold, kMaxAbsError);
}

}  // namespace imagotwin::methods
