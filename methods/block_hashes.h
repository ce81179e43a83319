// Blockhash and perceptual (DCT) hash.
#pragma once

#include <algorithm>
#include <array>

#include "methods/hash_algo.h"

namespace imagotwin::methods {

// N x N block sums of an (N*b) x (N*b) input, b = max(1, 256 div N); a bit is
// set when its block is brighter than the median of its horizontal band
// (four bands from N = 4 on, one below).
class BHash : public HashAlgo {
public:
    using HashAlgo::HashAlgo;
    std::string_view name() const override { return "bHash (Blockhash)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;

    int32_t inputWidth() const override { return params_.hashSize * blockEdge(); }
    int32_t inputHeight() const override { return inputWidth(); }

    // Block edge in pixels.
    int32_t blockEdge() const { return std::max(1, 256 / params_.hashSize); }
};

// The 8 x 8 lowest-frequency DCT coefficients of a 32 x 32 input against
// their AC mean: always 64 bits, whatever the hash size.
class PHash : public HashAlgo {
public:
    explicit PHash(const HashParams& params) : HashAlgo(params, 64) {}
    std::string_view name() const override { return "pHash (Perceptual Hash)"; }
    float defaultThreshold() const override { return 90.0f; }
    FeatureBytes hashOne(const GreyImage& image) const override;
    // A uniform image keeps only its DC bit.
    bool isFlatCount(uint64_t ones) const override { return ones <= 1; }
};

// T[u][x] = cos(u (2x + 1) pi / 64) for u < 8, x < 32, built once for the
// whole program on first use.
using CosineTable = std::array<std::array<double, 32>, 8>;
const CosineTable& phashCosineTable();

}  // namespace imagotwin::methods
