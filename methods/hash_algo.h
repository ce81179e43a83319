// HashAlgo, the base of the bit-hash methods, and packing one flag per bit
// into the stored word layout.
#pragma once

#include <cstdint>
#include <vector>

#include "methods/algorithm.h"

namespace imagotwin::methods {

// Base of the bit-hash methods: hashes one or several orientations of an image
// and compares by Hamming distance of orientation 0 of a against every hash of b.
class HashAlgo : public Algorithm {
public:
    // A hash of hashSize^2 bits.
    explicit HashAlgo(const HashParams& params);

    const HashParams& params() const { return params_; }

    FeatureBytes extract(const GreyImage& image) const override;
    float compare(FeatureView a, FeatureView b) const final;
    // The same as compare: a Hamming distance is cheaper than any early stop.
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const final;
    uint64_t bitCount() const override { return hashBits(); }
    bool isFlat(FeatureView feature) const override;

    // The hash of one orientation, ceil(hashBits / 64) words.
    virtual FeatureBytes hashOne(const GreyImage& image) const = 0;
    // Bits of one hash, as the method's constructor gave it.
    uint64_t hashBits() const { return bits_; }
    // Extra single-colour rule on the number of 1-bits of a hash. Default false.
    virtual bool isFlatCount(uint64_t ones) const;

    // hashSize as the methods use it: kept to 1 ... 1024.
    static int32_t usableHashSize(int32_t hashSize);
    // The usable hashSize squared, the bits of most hashes.
    static uint64_t gridBits(const HashParams& params);

protected:
    // For methods whose hash is not hashSize^2 bits; the one place where such
    // a method states its width.
    HashAlgo(const HashParams& params, uint64_t bitsPerHash);

    HashParams params_;

private:
    uint64_t bits_;
    // (1 - d / B) * 100 as float for d = 0 ... B, so that the hot comparison
    // needs no division; empty for very long hashes.
    std::vector<float> similarityByDistance_;
};

// Packs flags (one byte per bit, non-zero = 1) into ceil(n / 64) zero-filled
// little-endian 64-bit words: bit i goes to bit (i mod 8) of byte (i div 8).
FeatureBytes packBits(const std::vector<uint8_t>& flags);

}  // namespace imagotwin::methods
