// The comparison method interface: a method turns one grey image into a
// feature vector and two feature vectors into a similarity from 0 to 100.
//
//   auto method = imagotwin::createAlgorithm("dhash", {16, 1});
//   if (!method) return error("Unknown algorithm: dhash");
//   imagotwin::FeatureBytes fa = method->extract(imageA), fb = method->extract(imageB);
//   float t = imagotwin::effectiveThreshold(false, request.threshold, method->defaultThreshold());
//   bool similar = method->compareAtLeast(fa, fb, t) >= t;
//
// Feature layouts are a stored format (the feature cache keeps them as they
// are). Hashes are whole little-endian 64-bit words, bit i of a hash in bit
// (i mod 8) of byte (i div 8), unused high bits zero, orientation 0 first.
// Every operation is const and safe to call concurrently on one object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/grey_image.h"

namespace imagotwin {

// The feature vector of one image, owned.
using FeatureBytes = std::vector<uint8_t>;
// A read-only view of a feature vector or signature; FeatureBytes converts to it.
using FeatureView = std::span<const uint8_t>;

struct HashParams {
    int32_t hashSize = 16;  // comparison size N of the hash methods
    int32_t variants = 1;   // 1, 4 (rotations) or 8 (rotations and mirrors)
};

class Algorithm {
public:
    virtual ~Algorithm() = default;

    // Display text of the method, recorded in results and exports (UTF-8).
    virtual std::string_view name() const = 0;
    // Threshold in percent used when a request gives none.
    virtual float defaultThreshold() const = 0;
    // Size of the comparison image of the default extract.
    virtual int32_t inputWidth() const { return 32; }
    virtual int32_t inputHeight() const { return 32; }
    // The side, in both directions, a decoded image needs for extract to lose
    // nothing it uses: extract resamples to at most this many pixels across
    // in any orientation. The engine lets the decoder stop there.
    virtual int32_t decodeSide() const { return inputWidth() > inputHeight() ? inputWidth() : inputHeight(); }
    // Default: the image area-resampled to inputWidth x inputHeight, its grey bytes.
    virtual FeatureBytes extract(const GreyImage& image) const;
    // Similarity in [0, 100]; any length or content of a or b is accepted.
    virtual float compare(FeatureView a, FeatureView b) const = 0;
    // Like compare, but may return 0 as soon as the result is certain to be
    // below threshold. Default: compare.
    virtual float compareAtLeast(FeatureView a, FeatureView b, float threshold) const;
    // A small summary of a feature vector for a cheap pre-test. Default: empty.
    virtual FeatureBytes signature(FeatureView feature) const;
    // false only when the two images certainly cannot reach threshold; the
    // lengths are those of the two feature vectors. Default: true.
    virtual bool mayMatch(FeatureView signatureA, FeatureView signatureB, uint64_t lengthA,
                          uint64_t lengthB, float threshold) const;
    // Bits of one hash; 0 for methods that are not bit hashes.
    virtual uint64_t bitCount() const { return 0; }
    // true when the feature vector shows a single-colour image. Default false.
    virtual bool isFlat(FeatureView feature) const;
};

// A new method for key ("hash" and "dhash", "ahash", "mhash", "vhash",
// "ddhash", "bhash", "phash", "mse", "mae", "ssim", "mssim", "levenshtein",
// "sift"; compared exactly), or null for any other key. params matter only to
// the hash methods.
std::unique_ptr<Algorithm> createAlgorithm(std::string_view key, const HashParams& params);

// true exactly for the keys of the bit-hash methods, whose hash parameters
// belong in the feature cache tag.
bool isHashMethodKey(std::string_view key);

// (1 - distance / M) * 100 with M the largest of distance, lengthA and
// lengthB, clamped to [0, 100]; 100 when M is 0.
float similarityFromDistance(double distance, uint64_t lengthA, uint64_t lengthB);

// The threshold a search compares with: 100 in exact mode, else the request's
// threshold when it is 0 or more, else the method's default.
float effectiveThreshold(bool exactMode, float requestThreshold, float methodDefault);

namespace methods {

// Base of the bit-hash methods: hashes one or several orientations of an image
// and compares by Hamming distance of orientation 0 of a against every hash of b.
class HashAlgo : public Algorithm {
public:
    explicit HashAlgo(const HashParams& params);

    const HashParams& params() const { return params_; }

    FeatureBytes extract(const GreyImage& image) const override;
    float compare(FeatureView a, FeatureView b) const final;
    // The same as compare: a Hamming distance is cheaper than any early stop.
    float compareAtLeast(FeatureView a, FeatureView b, float threshold) const final;
    uint64_t bitCount() const override { return hashBits(); }
    bool isFlat(FeatureView feature) const override;
    // hashSize + 1: the largest input of the gradient, average and median hashes.
    int32_t decodeSide() const override { return params_.hashSize + 1; }

    // The hash of one orientation, ceil(hashBits / 64) words.
    virtual FeatureBytes hashOne(const GreyImage& image) const = 0;
    // Bits of one hash. Default hashSize * hashSize.
    virtual uint64_t hashBits() const;
    // Extra single-colour rule on the number of 1-bits of a hash. Default false.
    virtual bool isFlatCount(uint64_t ones) const;

    // hashSize as the methods use it: kept to 1 ... 1024.
    static int32_t usableHashSize(int32_t hashSize);

protected:
    // For methods whose hashBits is not hashSize^2 (passed here as well, so
    // that the percentages can be tabled before any comparison).
    HashAlgo(const HashParams& params, uint64_t bitsPerHash);

    HashParams params_;

private:
    // (1 - d / B) * 100 as float for d = 0 ... B, so that the hot comparison
    // needs no division; empty for very long hashes.
    std::vector<float> similarityByDistance_;
};

// Base of SSIM and mean SSIM: the S x S grey bytes followed by one 16-byte
// record (sum, sum of squares; unsigned 64-bit little-endian) per W x W block.
class SsimBase : public Algorithm {
public:
    explicit SsimBase(int32_t windowSize) : windowSize_(windowSize) {}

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
};

}  // namespace methods
}  // namespace imagotwin
