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
    // Size of the grey image extract resamples to (the hash methods: their
    // hash input, one orientation).
    virtual int32_t inputWidth() const { return 32; }
    virtual int32_t inputHeight() const { return 32; }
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

// A new method for key (a key of the method table, method_table.h, or
// "hash" for "dhash"; compared exactly), or null for any other key. params
// matter only to the hash methods.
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

}  // namespace imagotwin
