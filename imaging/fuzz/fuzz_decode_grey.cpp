// Arbitrary bytes through every entry point of image input: grey decoding
// reduced (to the 512 image or only as far as a method's cover size) and at
// full size, both size probes and a small thumbnail. Any crash,
// sanitizer report or allocation past the fuzzer's limit is a bug.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    imagotwin::GreyImage g;
    // The input's length picks the size, so every file sees both paths
    // across mutations without spending its own bytes on options.
    const int32_t maxSide = size % 3 == 0 ? 0 : 64;
    imagotwin::DecodeOptions options;
    options.coverSide = size % 2 == 0 ? 17 : 0;
    if (imagotwin::decodeGrey(bytes, maxSide, g, options)) {
        if (g.width < 1 || g.height < 1 || g.pixels.size() != size_t(g.width) * size_t(g.height)) __builtin_trap();
        if (maxSide > 0 && (g.width > maxSide || g.height > maxSide)) __builtin_trap();
    }
    int32_t w = 0, h = 0;
    imagotwin::probeSize(bytes, w, h);
    if (imagotwin::probeHeader(bytes, w, h) && (w < 1 || h < 1)) __builtin_trap();
    std::vector<uint8_t> thumb;
    if (imagotwin::renderThumbnail(bytes, 24, 16, thumb) && thumb.size() != 24 * 16 * 3) __builtin_trap();
    return 0;
}
