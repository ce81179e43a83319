// Feature vectors come back from the cache file, so every comparison must
// take any two byte strings: no crash, no result outside [0, 100].
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "methods/algorithm.h"

namespace {

// Each key goes to createAlgorithm and the result is dereferenced without a null test, so only
// known keys belong here.
const char* const kKeys[] = {"dhash", "ahash", "vhash", "ddhash", "mhash", "bhash", "phash",
                             "mse",   "mae",   "ssim",  "mssim",  "levenshtein", "sift"};

void check(float v) {
    if (!(v >= 0.0f && v <= 100.0f)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Five header bytes come first: the key selector, the hash size, the variants and two split
    // bytes.
    if (size < 5) return 0;
    const char* key = kKeys[data[0] % std::size(kKeys)];
    // The hash size ranges from -2 to 67 and the variants from 0 to 9, deliberately beyond the
    // valid values.
    const imagotwin::HashParams params{int32_t(data[1] % 70) - 2, int32_t(data[2] % 10)};
    // The split is a big-endian value capped at the remaining length. With size 20 and bytes 0 and
    // 7, a gets 7 bytes and b gets 8.
    const size_t split = std::min<size_t>(size - 5, size_t(data[3]) << 8 | data[4]);
    const imagotwin::FeatureView a(data + 5, split), b(data + 5 + split, size - 5 - split);

    auto m = imagotwin::createAlgorithm(key, params);
    check(m->compare(a, b));
    for (float t : {-1.0f, 0.0f, 65.0f, 90.0f, 100.0f, 300.0f}) check(m->compareAtLeast(a, b, t));
    const imagotwin::FeatureBytes sa = m->signature(a), sb = m->signature(b);
    // An empty signature must never make mayMatch reject a pair.
    if ((sa.empty() || sb.empty()) && !m->mayMatch(sa, sb, a.size(), b.size(), 65)) std::abort();
    (void)m->isFlat(a);
    return 0;
}
