// Defaults of the method interface and the shared helpers (the registry is
// in method_table.cpp).
#include "methods/algorithm.h"

#include <algorithm>
#include <cmath>

namespace imagotwin {

// The feature is inputWidth x inputHeight raw grey bytes, 1024 bytes for the default 32 x 32.
FeatureBytes Algorithm::extract(const GreyImage& image) const {
    GreyImage small = resampleArea(image, inputWidth(), inputHeight());
    return std::move(small.pixels);
}

// The threshold is ignored, so there is no early exit.
float Algorithm::compareAtLeast(FeatureView a, FeatureView b, float) const { return compare(a, b); }

FeatureBytes Algorithm::signature(FeatureView) const { return {}; }

bool Algorithm::mayMatch(FeatureView, FeatureView, uint64_t, uint64_t, float) const { return true; }

bool Algorithm::isFlat(FeatureView) const { return false; }

// Worked example: a distance of 30 with lengths 100 and 80 gives M = 100 and 70. A distance of 150
// with length 100 gives M = 150 and 0. The !(s >= 0) test also maps NaN to 0.
float similarityFromDistance(double distance, uint64_t lengthA, uint64_t lengthB) {
    double m = std::max({double(lengthA), double(lengthB), distance});
    if (m == 0) return 100.0f;
    double s = (1.0 - distance / m) * 100.0;
    if (s > 100.0) s = 100.0;
    if (!(s >= 0.0)) s = 0.0;
    return static_cast<float>(s);
}

// A negative request threshold means the request gave none.
float effectiveThreshold(bool exactMode, float requestThreshold, float methodDefault) {
    if (exactMode) return 100.0f;
    return requestThreshold >= 0.0f ? requestThreshold : methodDefault;
}

}  // namespace imagotwin
