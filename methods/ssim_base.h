// SsimBase, the base of SSIM and mean SSIM: the S x S grey bytes of the
// resampled image followed by one 16-byte record per W x W block, and the
// mean structural similarity of the blocks.
#pragma once

#include <cstdint>

#include "methods/algorithm.h"
#include "methods/ssim_terms.h"

namespace imagotwin::methods {

// The block record: sum, then sum of squares, unsigned 64-bit little-endian.
// S is inputWidth (= inputHeight), W the windowSize.
class SsimBase : public Algorithm {
public:
    explicit SsimBase(int32_t windowSize) : windowSize_(windowSize), area_(windowSize) {}

    int32_t windowSize() const { return windowSize_; }

    float defaultThreshold() const override { return 70.0f; }
    FeatureBytes extract(const GreyImage& image) const override;
    float compare(FeatureView a, FeatureView b) const override;
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const override;

protected:
    // Mean SSIM of the blocks, or -2 when the vectors are not comparable or
    // the mean certainly stays below q.
    double score(FeatureView a, FeatureView b, double q) const;

private:
    int32_t windowSize_;
    ssimTerms::Area area_;  // pixels of a block, and their inverse
};

}  // namespace imagotwin::methods
