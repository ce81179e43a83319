// Average, median and gradient hashes.
#include "methods/gradient_hashes.h"

#include <algorithm>

#include "methods/hash_algo.h"

namespace imagotwin::methods {

// Strict > means pixels equal to the mean give 0, so a uniform image hashes to all zeros.
FeatureBytes AHash::hashOne(const GreyImage& image) const {
    const GreyImage g = resampleArea(image, inputWidth(), inputHeight());
    double sum = 0;
    for (uint8_t v : g.pixels) sum += v;
    const double mean = sum / double(g.pixels.size());
    std::vector<uint8_t> flags(g.pixels.size());
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = double(g.pixels[i]) > mean;
    return packBits(flags);
}

// With an even count the median is the mean of the middle pair: 10, 20, 30, 40 gives 25.
FeatureBytes MHash::hashOne(const GreyImage& image) const {
    const GreyImage g = resampleArea(image, inputWidth(), inputHeight());
    std::vector<double> sorted(g.pixels.begin(), g.pixels.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t count = sorted.size();
    const double median = count % 2 == 1 ? sorted[count / 2]
                                         : (sorted[count / 2] + sorted[count / 2 - 1]) * 0.5;
    std::vector<uint8_t> flags(count);
    for (size_t i = 0; i < count; ++i) flags[i] = double(g.pixels[i]) > median;
    return packBits(flags);
}

// The input is one column wider than N so every compared pixel has a right neighbour. A row of 50,
// 40, 40 gives bits 1 and 0.
FeatureBytes DHash::hashOne(const GreyImage& image) const {
    const int32_t n = params_.hashSize;
    const GreyImage g = resampleArea(image, inputWidth(), inputHeight());
    std::vector<uint8_t> flags(size_t(n) * size_t(n));
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) flags[size_t(y) * n + x] = g.at(x, y) > g.at(x + 1, y);
    return packBits(flags);
}

// The input is one row taller than N so every compared pixel has one below it.
FeatureBytes VHash::hashOne(const GreyImage& image) const {
    const int32_t n = params_.hashSize;
    const GreyImage g = resampleArea(image, inputWidth(), inputHeight());
    std::vector<uint8_t> flags(size_t(n) * size_t(n));
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) flags[size_t(y) * n + x] = g.at(x, y) > g.at(x, y + 1);
    return packBits(flags);
}

// Horizontal bits fill indices 0 to N²-1 and vertical bits start at N², packed together. For N = 8
// that is 128 bits: the vertical half is exactly the second word. For N = 5 both halves share one
// word. The last row and column serve only as neighbours.
FeatureBytes DDHash::hashOne(const GreyImage& image) const {
    const int32_t n = params_.hashSize;
    const size_t half = size_t(n) * size_t(n);
    const GreyImage g = resampleArea(image, inputWidth(), inputHeight());
    std::vector<uint8_t> flags(2 * half);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            flags[size_t(y) * n + x] = g.at(x, y) > g.at(x + 1, y);
            flags[half + size_t(y) * n + x] = g.at(x, y) > g.at(x, y + 1);
        }
    return packBits(flags);
}

}  // namespace imagotwin::methods
