// Feature bits and method key lists for the method tests and benchmarks; the
// test images themselves are in common/test_images.h.
#pragma once

#include <cstdint>

#include "methods/algorithm.h"

namespace imagotwin::testing {

inline uint64_t countOnes(const FeatureBytes& f) {
    uint64_t n = 0;
    for (uint8_t b : f)
        for (int i = 0; i < 8; ++i) n += (b >> i) & 1;
    return n;
}

inline bool bitAt(const FeatureBytes& f, uint64_t i) { return (f[i / 8] >> (i % 8)) & 1; }

inline const char* const kAllKeys[] = {"dhash", "ahash", "vhash", "ddhash", "mhash", "bhash", "phash",
                                       "mse",   "mae",   "ssim",  "mssim",  "levenshtein", "sift"};
inline const char* const kHashKeys[] = {"dhash", "ahash", "vhash", "ddhash", "mhash", "bhash", "phash"};

}  // namespace imagotwin::testing
