// Average, median and gradient hashes: the bits compare each grey value of a
// small resampled copy with the mean, the median or a neighbour.
#pragma once

#include "methods/hash_algo.h"

namespace imagotwin::methods {

// Bit (y*N + x) set when P(x, y) is above the mean of the N x N input.
class AHash : public HashAlgo {
public:
    using HashAlgo::HashAlgo;
    std::string_view name() const override { return "aHash (Average Hash)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;
    int32_t inputWidth() const override { return params_.hashSize; }
    int32_t inputHeight() const override { return params_.hashSize; }
};

// Bit (y*N + x) set when P(x, y) is above the median of the N x N input.
class MHash : public HashAlgo {
public:
    using HashAlgo::HashAlgo;
    std::string_view name() const override { return "mHash (Median Hash)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;
    int32_t inputWidth() const override { return params_.hashSize; }
    int32_t inputHeight() const override { return params_.hashSize; }
};

// Bit (y*N + x) set when brightness falls towards the right-hand neighbour,
// on an (N+1) x N input.
class DHash : public HashAlgo {
public:
    using HashAlgo::HashAlgo;
    std::string_view name() const override { return "dHash (Difference Hash)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;
    int32_t inputWidth() const override { return params_.hashSize + 1; }
    int32_t inputHeight() const override { return params_.hashSize; }
};

// Bit (y*N + x) set when brightness falls towards the pixel below, on an
// N x (N+1) input.
class VHash : public HashAlgo {
public:
    using HashAlgo::HashAlgo;
    std::string_view name() const override { return "vHash (Vertical Gradient)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;
    int32_t inputWidth() const override { return params_.hashSize; }
    int32_t inputHeight() const override { return params_.hashSize + 1; }
};

// The horizontal gradient bits of DHash followed by the vertical ones of
// VHash, both from one (N+1) x (N+1) input: 2 N^2 bits.
class DDHash : public HashAlgo {
public:
    explicit DDHash(const HashParams& params)
        : HashAlgo(params, 2 * gridBits(params)) {}
    std::string_view name() const override { return "ddHash (Double Gradient)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;
    int32_t inputWidth() const override { return params_.hashSize + 1; }
    int32_t inputHeight() const override { return params_.hashSize + 1; }
};

}  // namespace imagotwin::methods
