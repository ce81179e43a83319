// Pixel metrics: mean squared and mean absolute error of 32 x 32 grey bytes,
// and structural similarity over the whole image or over 16 blocks.
#pragma once

#include "methods/algorithm.h"
#include "methods/ssim_base.h"

namespace imagotwin::methods {

class MSE : public Algorithm {
public:
    std::string_view name() const override { return "Mean Squared Error"; }
    float defaultThreshold() const override { return 97.0f; }
    // Over the common prefix of a and b; two empty vectors are equal.
    float compare(FeatureView a, FeatureView b) const override;
    // Gives up (0) once the error sum so far rules the threshold out.
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const override;
};

class MAE : public Algorithm {
public:
    std::string_view name() const override { return "Mean Absolute Error"; }
    float defaultThreshold() const override { return 87.0f; }
    float compare(FeatureView a, FeatureView b) const override;
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const override;
};

// One 256 x 256 block.
class SSIM : public SsimBase {
public:
    SSIM() : SsimBase(256) {}
    std::string_view name() const override { return "SSIM"; }
    int32_t inputWidth() const override { return 256; }
    int32_t inputHeight() const override { return 256; }
};

// The mean of 16 blocks of 32 x 32 on a 128 x 128 input.
class MSSIM : public SsimBase {
public:
    MSSIM() : SsimBase(32) {}
    std::string_view name() const override { return "Mean SSIM (MSSIM)"; }
    int32_t inputWidth() const override { return 128; }
    int32_t inputHeight() const override { return 128; }
};

}  // namespace imagotwin::methods
