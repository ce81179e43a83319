// Grey images generated in code for the method tests and benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/grey_image.h"
#include "methods/algorithm.h"

namespace imagotwin::testing {

inline GreyImage makeImage(int w, int h, const std::function<int(int x, int y)>& value) {
    GreyImage g;
    g.width = w;
    g.height = h;
    g.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = value(x, y);
            g.pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    return g;
}

inline GreyImage uniform(int w, int h, int v) {
    return makeImage(w, h, [v](int, int) { return v; });
}

// Small deterministic generator, the same on every platform and library.
struct Lcg {
    uint64_t state;
    explicit Lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

// Photo-like content: a smooth two-way gradient, a few bright and dark discs
// and rectangles, and mild noise, all fixed by the seed.
inline GreyImage photoLike(int w, int h, uint64_t seed) {
    Lcg rng(seed);
    const double gx = rng.range(-120, 120), gy = rng.range(-120, 120), base = rng.range(60, 190);
    struct Shape {
        bool disc;
        double cx, cy, r, v;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < 6; ++i)
        shapes.push_back({rng.next() % 2 == 0, rng.range(0, 1000) / 1000.0, rng.range(0, 1000) / 1000.0,
                          rng.range(60, 250) / 1000.0, double(rng.range(-90, 90))});
    GreyImage g = makeImage(w, h, [&](int x, int y) {
        const double u = (x + 0.5) / w, v = (y + 0.5) / h;
        double value = base + gx * (u - 0.5) + gy * (v - 0.5) + 20 * std::sin(6.0 * u + 3.0 * v);
        for (const Shape& s : shapes) {
            const bool inside = s.disc ? (u - s.cx) * (u - s.cx) + (v - s.cy) * (v - s.cy) < s.r * s.r
                                       : std::abs(u - s.cx) < s.r && std::abs(v - s.cy) < s.r * 0.6;
            if (inside) value += s.v;
        }
        return int(std::lround(value));
    });
    for (uint8_t& p : g.pixels) p = uint8_t(std::clamp(int(p) + rng.range(-4, 4), 0, 255));
    return g;
}

// A near duplicate: the same picture with its own noise, slightly brightened,
// and resized by a few percent.
inline GreyImage perturbed(const GreyImage& src, uint64_t seed) {
    Lcg rng(seed);
    GreyImage g = resampleArea(src, src.width * 97 / 100, src.height * 97 / 100);
    for (uint8_t& p : g.pixels) p = uint8_t(std::clamp(int(p) + 3 + rng.range(-3, 3), 0, 255));
    return g;
}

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
