// Shared pieces of the bit-hash methods: packing one flag per bit into the
// stored word layout.
#pragma once

#include <cstdint>
#include <vector>

#include "methods/algorithm.h"

namespace imagotwin::methods {

// Packs flags (one byte per bit, non-zero = 1) into ceil(n / 64) zero-filled
// little-endian 64-bit words: bit i goes to bit (i mod 8) of byte (i div 8).
FeatureBytes packBits(const std::vector<uint8_t>& flags);

}  // namespace imagotwin::methods
