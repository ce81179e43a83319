// Edit distances over the 1,024 grey bytes of a 32 x 32 thumbnail, with a
// byte-histogram pre-test that rejects most pairs before any distance work.
#pragma once

#include <cstdint>

#include "methods/algorithm.h"

namespace imagotwin::methods {

// 256 unsigned 16-bit little-endian counters of the byte values; empty for
// vectors of 65,536 bytes or more (a counter could overflow).
FeatureBytes byteHistogram(FeatureView feature);

class Levenshtein : public Algorithm {
public:
    std::string_view name() const override { return "Levenshtein-Distanz"; }
    float defaultThreshold() const override { return 65.0f; }
    float compare(FeatureView a, FeatureView b) const override;
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const override;
    FeatureBytes signature(FeatureView feature) const override { return byteHistogram(feature); }
    bool mayMatch(FeatureView signatureA, FeatureView signatureB, uint64_t lengthA, uint64_t lengthB,
                  float threshold) const override;
};

class Sift : public Algorithm {
public:
    std::string_view name() const override { return "Sift3 (schnelle String-Distanz)"; }
    float defaultThreshold() const override { return 65.0f; }
    float compare(FeatureView a, FeatureView b) const override;
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const override;
    FeatureBytes signature(FeatureView feature) const override { return byteHistogram(feature); }
    bool mayMatch(FeatureView signatureA, FeatureView signatureB, uint64_t lengthA, uint64_t lengthB,
                  float threshold) const override;
};

// Exact Levenshtein distance of a and b, or limit + 1 as soon as it is certain
// to exceed limit (bit-parallel, 64 positions per word; per-thread scratch).
int64_t levenshteinDistance(FeatureView a, FeatureView b, int64_t limit);

// Sift3 distance with a search window of 20, or -1 as soon as it certainly
// exceeds cutoff.
double sift3Distance(FeatureView a, FeatureView b, double cutoff);

}  // namespace imagotwin::methods
