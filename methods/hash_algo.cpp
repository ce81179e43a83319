// HashAlgo: orientation variants, Hamming comparison and the single-colour
// test shared by every bit-hash method.
#include "methods/hash_algo.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace imagotwin::methods {

static_assert(std::endian::native == std::endian::little,
              "hash words are read straight from the little-endian stored layout");

namespace {

// Beyond this the hash input alone would take gigabytes; the user interface
// offers 8 to 64.
constexpr int32_t kMaxHashSize = 1024;

// Longer side the image is brought to before its orientations are hashed, so
// that eight transforms of a large image stay cheap.
constexpr int32_t kVariantSide = 512;

// Hashes up to this many bits get a table of their percentages (32 KiB).
constexpr uint64_t kMaxTabledBits = 8192;

float similarityFromBits(uint64_t d, uint64_t bits) {
    // Both counts are far below 2^63: signed conversions are the cheap ones.
    const double s = (1.0 - double(int64_t(d)) / double(int64_t(bits))) * 100.0;
    return static_cast<float>(std::clamp(s, 0.0, 100.0));
}

inline uint64_t loadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline uint64_t hammingWord(const uint8_t* a, const uint8_t* b, uint64_t i) {
    return uint64_t(std::popcount(loadWord(a + 8 * i) ^ loadWord(b + 8 * i)));
}

// Four words per step keep the popcounts independent of each other; the
// common sizes (N = 8 and pHash, N = 16) get straight-line code.
inline uint64_t hamming(const uint8_t* a, const uint8_t* b, uint64_t words) {
    if (words == 1) return hammingWord(a, b, 0);
    if (words == 4)
        return (hammingWord(a, b, 0) + hammingWord(a, b, 1)) + (hammingWord(a, b, 2) + hammingWord(a, b, 3));
    uint64_t d0 = 0, d1 = 0;
    uint64_t i = 0;
    for (; i + 4 <= words; i += 4) {
        d0 += uint64_t(std::popcount(loadWord(a + 8 * i) ^ loadWord(b + 8 * i)));
        d1 += uint64_t(std::popcount(loadWord(a + 8 * i + 8) ^ loadWord(b + 8 * i + 8)));
        d0 += uint64_t(std::popcount(loadWord(a + 8 * i + 16) ^ loadWord(b + 8 * i + 16)));
        d1 += uint64_t(std::popcount(loadWord(a + 8 * i + 24) ^ loadWord(b + 8 * i + 24)));
    }
    for (; i < words; ++i) d0 += uint64_t(std::popcount(loadWord(a + 8 * i) ^ loadWord(b + 8 * i)));
    return d0 + d1;
}

}  // namespace

FeatureBytes packBits(const std::vector<uint8_t>& flags) {
    FeatureBytes out((flags.size() + 63) / 64 * 8, 0);
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) out[i / 8] |= uint8_t(1u << (i % 8));
    return out;
}

// A size below 1 would make an empty hash that never compares.
int32_t HashAlgo::usableHashSize(int32_t hashSize) { return std::clamp(hashSize, 1, kMaxHashSize); }

uint64_t HashAlgo::gridBits(const HashParams& params) {
    const uint64_t n = uint64_t(usableHashSize(params.hashSize));
    return n * n;
}

HashAlgo::HashAlgo(const HashParams& params) : HashAlgo(params, gridBits(params)) {}

HashAlgo::HashAlgo(const HashParams& params, uint64_t bitsPerHash) : params_(params), bits_(bitsPerHash) {
    params_.hashSize = usableHashSize(params_.hashSize);
    if (bitsPerHash == 0 || bitsPerHash > kMaxTabledBits) return;
    similarityByDistance_.resize(bitsPerHash + 1);
    for (uint64_t d = 0; d <= bitsPerHash; ++d) similarityByDistance_[d] = similarityFromBits(d, bitsPerHash);
}

bool HashAlgo::isFlatCount(uint64_t) const { return false; }

FeatureBytes HashAlgo::extract(const GreyImage& image) const {
    if (params_.variants <= 1) return hashOne(image);

    GreyImage base;
    int32_t w = 0, h = 0;
    fitLongerSide(image.width, image.height, kVariantSide, w, h);
    const bool shrink = w != image.width || h != image.height;
    if (shrink) base = resampleArea(image, w, h);
    const GreyImage& src = shrink ? base : image;

    const int count = std::min(params_.variants, 8);
    FeatureBytes out;
    for (int k = 0; k < count; ++k) {
        FeatureBytes one = k == 0 ? hashOne(src) : hashOne(orient(src, k));
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

float HashAlgo::compare(FeatureView a, FeatureView b) const {
    const uint64_t bits = hashBits();
    const uint64_t words = (bits + 63) / 64;
    const uint64_t bytes = words * 8;
    if (a.size() < bytes || b.size() < bytes) return 0.0f;

    // Damaged padding bits can push a word-wise count above the hash's bits.
    uint64_t d = std::min(bits, hamming(a.data(), b.data(), words));
    for (uint64_t off = bytes; b.size() - off >= bytes && d != 0; off += bytes)
        d = std::min(d, hamming(a.data(), b.data() + off, words));

    if (similarityByDistance_.size() == bits + 1) return similarityByDistance_[d];
    return similarityFromBits(d, bits);
}

float HashAlgo::compareAtLeast(FeatureView a, FeatureView b, float) const { return compare(a, b); }

bool HashAlgo::isFlat(FeatureView feature) const {
    const uint64_t bits = hashBits();
    const uint64_t words = (bits + 63) / 64;
    if (feature.size() < words * 8) return false;
    uint64_t ones = 0;
    for (uint64_t i = 0; i < words; ++i) ones += uint64_t(std::popcount(loadWord(feature.data() + 8 * i)));
    return ones == 0 || ones == bits || isFlatCount(ones);
}

}  // namespace imagotwin::methods
