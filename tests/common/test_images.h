// Test pictures made in code, for every test folder and benchmark: colour
// pictures (RGBA), the 24-bit BMP every decoder reads, and grey images for the
// methods. Encoders for the other formats and hostile headers are in
// image_encoders.h.
//
//   const Picture a = blobs(64, 48, 1);                // soft random blobs
//   writeBmp(dir / "a.bmp", a);
//   writeBmp(dir / "b.bmp", touched(a, 6, 9));         // a near duplicate
//   const GreyImage g = photoLike(256, 256, 7);        // grey, for the methods
//
// Every generator is fixed by its arguments: the same pixels on every
// platform and standard library the program is built with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/grey_image.h"

namespace imagotwin::testing {

using Bytes = std::vector<uint8_t>;

// ---- colour pictures ------------------------------------------------------

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;  // 4 bytes per pixel, top row first

    uint8_t* at(int x, int y) { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    // The colour channels without alpha, 3 bytes per pixel.
    std::vector<uint8_t> rgb() const {
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            for (size_t c = 0; c < 3; ++c) out[3 * i + c] = rgba[4 * i + c];
        return out;
    }
};

// Every pixel set by f; alpha starts at 255.
inline Picture fromFunction(int w, int h, const std::function<void(int x, int y, uint8_t* rgba)>& f) {
    Picture p;
    p.w = w;
    p.h = h;
    p.rgba.assign(size_t(w) * size_t(h) * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f(x, y, p.at(x, y));
    return p;
}

inline Picture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return fromFunction(w, h, [&](int, int, uint8_t* px) {
        px[0] = r;
        px[1] = g;
        px[2] = b;
        px[3] = a;
    });
}

// One grey level everywhere: what the search calls a flat image.
inline Picture flat(int w, int h, uint8_t v) { return solid(w, h, v, v, v); }

// Smooth ramps in all three channels (lossy codecs keep it close).
inline Picture gradient(int w, int h) {
    return fromFunction(w, h, [&](int x, int y, uint8_t* px) {
        px[0] = uint8_t(x * 255 / std::max(1, w - 1));
        px[1] = uint8_t(y * 255 / std::max(1, h - 1));
        px[2] = uint8_t((x + y) * 255 / std::max(1, w + h - 2));
    });
}

// Few colours in 8 x 8 blocks: survives palette formats exactly.
inline Picture blocks(int w, int h) {
    static const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},
                                          {255, 255, 255}, {0, 0, 0}, {200, 100, 50}};
    return fromFunction(w, h, [&](int x, int y, uint8_t* px) {
        const uint8_t* c = colours[(x / 8 + 2 * (y / 8)) % 6];
        px[0] = c[0], px[1] = c[1], px[2] = c[2];
    });
}

// Random grey cells of `cell` x `cell` pixels: each seed gives a picture that
// no hash mistakes for another seed's.
inline Picture greyCells(int w, int h, int cell, uint32_t seed) {
    const int across = (w + cell - 1) / cell, down = (h + cell - 1) / cell;
    std::vector<uint8_t> cells(size_t(across) * size_t(down));
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& c : cells) {
        s = s * 1664525u + 1013904223u;
        c = uint8_t(s >> 24);
    }
    return fromFunction(w, h, [&](int x, int y, uint8_t* px) {
        px[0] = px[1] = px[2] = cells[size_t(y / cell) * size_t(across) + size_t(x / cell)];
    });
}

// Random soft blobs: distinct seeds give unrelated hashes.
inline Picture blobs(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Blob {
        double x, y, r, v;
    };
    std::vector<Blob> bs(12);
    for (auto& b : bs) b = {u(rng) * w, u(rng) * h, (0.1 + 0.3 * u(rng)) * w, u(rng) * 255.0};
    return fromFunction(w, h, [&](int x, int y, uint8_t* p) {
        double v = 128.0;
        for (const auto& b : bs) {
            const double dx = x - b.x, dy = y - b.y;
            if (dx * dx + dy * dy < b.r * b.r) v = 0.5 * v + 0.5 * b.v;
        }
        p[0] = uint8_t(v), p[1] = uint8_t(255 - v), p[2] = uint8_t(v / 2);
    });
}

// The same picture with a few pixels changed: a near duplicate.
inline Picture touched(Picture p, int pixels, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < pixels; ++i) p.at(int(rng() % unsigned(p.w)), int(rng() % unsigned(p.h)))[0] ^= 0x10;
    return p;
}

// A colour photo-like picture: smooth shading, a disc with sharp edges and a
// fine texture (what makes a scaled JPEG decode differ from a full one).
inline Picture photoLikePicture(int w, int h) {
    return fromFunction(w, h, [&](int x, int y, uint8_t* px) {
        const double fx = double(x) / w, fy = double(y) / h;
        const bool disc = (fx - 0.4) * (fx - 0.4) + (fy - 0.5) * (fy - 0.5) < 0.05;
        const int texture = ((x * 7 + y * 13) % 17) - 8;
        px[0] = uint8_t(std::clamp(int(disc ? 220 : 60 + 150 * fx) + texture, 0, 255));
        px[1] = uint8_t(std::clamp(int(disc ? 90 : 40 + 170 * fy) + texture, 0, 255));
        px[2] = uint8_t(std::clamp(int(120 + 100 * (fx - fy)) + texture, 0, 255));
    });
}

// The grey image a lossless decode must give (greyFromRgb per pixel).
inline GreyImage expectedGrey(const Picture& p) {
    GreyImage g;
    g.width = p.w;
    g.height = p.h;
    g.sourceWidth = p.w;
    g.sourceHeight = p.h;
    g.pixels.resize(size_t(p.w) * size_t(p.h));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* px = p.at(x, y);
            g.pixels[size_t(y) * size_t(p.w) + size_t(x)] = greyFromRgb(px[0], px[1], px[2]);
        }
    return g;
}

// ---- BMP files --------------------------------------------------------------

// 24-bit, bottom-up, rows padded to four bytes, alpha dropped.
inline Bytes encodeBmp(const Picture& p) {
    const uint32_t stride = (uint32_t(p.w) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    const auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put32(54 + stride * uint32_t(p.h)), put32(0), put32(54);
    put32(40), put32(uint32_t(p.w)), put32(uint32_t(p.h)), put16(1), put16(24);
    put32(0), put32(stride * uint32_t(p.h)), put32(2835), put32(2835), put32(0), put32(0);
    for (int y = p.h - 1; y >= 0; --y) {
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* px = p.at(x, y);
            b.push_back(px[2]), b.push_back(px[1]), b.push_back(px[0]);
        }
        b.resize(b.size() + (stride - uint32_t(p.w) * 3), 0);
    }
    return b;
}

// Writes the bytes as the whole file, creating its folder.
inline void writeImageFile(const std::filesystem::path& file, const Bytes& bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeBmp(const std::filesystem::path& file, const Picture& p) { writeImageFile(file, encodeBmp(p)); }

// ---- header-only files ------------------------------------------------------

// A PNG that has only its signature, IHDR (w x h, 8-bit grey) and IEND: what a
// reader of headers sees of a picture of any size.
inline Bytes pngHeaderOnly(uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    const auto chunk = [&](const char* type, const Bytes& data) {
        put32(uint32_t(data.size()));
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = start; i < b.size(); ++i) {
            crc ^= b[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        put32(crc ^ 0xFFFFFFFFu);
    };
    const Bytes ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                        uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                        8, 0, 0, 0, 0};
    chunk("IHDR", ihdr);
    chunk("IEND", {});
    return b;
}

// ---- grey images ------------------------------------------------------------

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

// Mean absolute difference of two grey images of the same size; 1e9 when the
// sizes differ or the images are empty.
inline double meanAbsDiff(const GreyImage& a, const GreyImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

}  // namespace imagotwin::testing
