// Blockhash and perceptual hash.
#include "methods/block_hashes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "methods/hash_algo.h"

namespace imagotwin::methods {

namespace {

// Sorted-ascending median; an even count takes the mean of the middle pair.
double medianOf(std::vector<double> values) {
    // The vector is taken by value, so sorting leaves the caller's sums in their block order.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

CosineTable buildCosineTable() {
    CosineTable t{};
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 32; ++x) {
            // T[u][x] = cos(u(2x+1)·pi/64), the DCT-II basis for 32 samples, kept only for the 8
            // lowest frequencies u.
            const int k = u * (2 * x + 1);
            t[size_t(u)][size_t(x)] = std::cos(double(k) * std::numbers::pi * 0.015625);
        }
    return t;
}

}  // namespace

// Every caller shares this one table.
const CosineTable& phashCosineTable() {
    // Function-local statics are initialised exactly once, even when several
    // analysis threads get here first at the same time.
    static const CosineTable table = buildCosineTable();
    return table;
}

FeatureBytes BHash::hashOne(const GreyImage& image) const {
    const int32_t n = params_.hashSize;
    const int32_t b = blockEdge();
    const int32_t side = inputWidth();
    const GreyImage g = resampleArea(image, side, side);

    // Each pixel adds to the block sum at (x div b, y div b). With N = 16, b = 16 and the side is
    // 256. With N = 300, b is 1, so each block is one pixel.
    std::vector<double> sums(size_t(n) * size_t(n), 0.0);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) sums[size_t(y / b) * n + size_t(x / b)] += g.at(x, y);

    const int32_t bands = n >= 4 ? 4 : 1;
    std::vector<uint8_t> flags(sums.size(), 0);
    // Band k covers rows k*N/4 up to (k+1)*N/4. With N = 10 the bands are rows 0–1, 2–4, 5–6 and
    // 7–9, so bands can differ in height.
    for (int32_t k = 0; k < bands; ++k) {
        const size_t first = size_t(k * n / bands) * n;
        const size_t last = size_t((k + 1) * n / bands) * n;
        const double median = medianOf({sums.begin() + first, sums.begin() + last});
        // The comparison is strict: a block equal to its band's median gets 0.
        for (size_t i = first; i < last; ++i) flags[i] = sums[i] > median;
    }
    return packBits(flags);
}

FeatureBytes PHash::hashOne(const GreyImage& image) const {
    const CosineTable& t = phashCosineTable();
    const GreyImage g = resampleArea(image, 32, 32);

    // This is a separable DCT. First each row is projected onto the 8 horizontal frequencies. Then
    // each of those columns is projected onto the 8 vertical ones, giving c[v*8+u].
    double r[32][8];
    for (int y = 0; y < 32; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 32; ++x) s += double(g.at(x, y)) * t[size_t(u)][size_t(x)];
            r[y][u] = s;
        }

    double c[64];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 32; ++y) s += t[size_t(v)][size_t(y)] * r[y][u];
            c[v * 8 + u] = s;
        }

    // The DC coefficient c[0] is left out of the mean, which averages the 63 AC terms only. The DC
    // coefficient is still compared, though.
    double acSum = 0;
    for (int k = 1; k < 64; ++k) acSum += c[k];
    const double mean = acSum / 63;

    uint64_t word = 0;
    for (int k = 0; k < 64; ++k)
        if (c[k] > mean + 0.000001) word |= uint64_t(1) << k;
    FeatureBytes out(8);
    // The bytes are stored least significant first, so bit k lands in byte k/8.
    for (int i = 0; i < 8; ++i) out[size_t(i)] = uint8_t(word >> (8 * i));
    return out;
}

}  // namespace imagotwin::methods
