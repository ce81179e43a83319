// Test pictures made in code: a grey or colour raster written as a 24-bit BMP,
// which every decoder reads, plus a few generators whose hashes differ from
// one another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace imagotwin::testing {

struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, top row first
    uint8_t* at(int x, int y) { return &rgb[(size_t(y) * width + x) * 3]; }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

inline std::string bmpBytes(const Raster& r) {
    const uint32_t stride = (uint32_t(r.width) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * uint32_t(r.height);
    std::string s;
    const auto put16 = [&](uint16_t v) { s.push_back(char(v)), s.push_back(char(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
    s += "BM";
    put32(54 + dataSize), put32(0), put32(54);
    put32(40), put32(uint32_t(r.width)), put32(uint32_t(r.height)), put16(1), put16(24);
    put32(0), put32(dataSize), put32(2835), put32(2835), put32(0), put32(0);
    for (int y = r.height - 1; y >= 0; --y) {
        const uint8_t* row = &r.rgb[size_t(y) * r.width * 3];
        for (int x = 0; x < r.width; ++x) s.push_back(char(row[3 * x + 2])), s.push_back(char(row[3 * x + 1])),
            s.push_back(char(row[3 * x]));
        s.append(stride - uint32_t(r.width) * 3, '\0');
    }
    return s;
}

inline void writeBmp(const std::filesystem::path& p, const Raster& r) {
    std::filesystem::create_directories(p.parent_path());
    const std::string b = bmpBytes(r);
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
}

// A picture of random soft blobs: distinct seeds give unrelated hashes.
inline Raster blobs(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Blob {
        double x, y, r, v;
    };
    std::vector<Blob> bs(12);
    for (auto& b : bs) b = {u(rng) * w, u(rng) * h, (0.1 + 0.3 * u(rng)) * w, u(rng) * 255.0};
    Raster r{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 128.0;
            for (const auto& b : bs) {
                const double dx = x - b.x, dy = y - b.y;
                if (dx * dx + dy * dy < b.r * b.r) v = 0.5 * v + 0.5 * b.v;
            }
            uint8_t* p = r.at(x, y);
            p[0] = uint8_t(v), p[1] = uint8_t(255 - v), p[2] = uint8_t(v / 2);
        }
    return r;
}

// The same picture with a few pixels changed: a near duplicate.
inline Raster touched(Raster r, int pixels, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < pixels; ++i) {
        uint8_t* p = r.at(int(rng() % unsigned(r.width)), int(rng() % unsigned(r.height)));
        p[0] ^= 0x10;
    }
    return r;
}

inline Raster flat(int w, int h, uint8_t v) {
    return Raster{w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)};
}

}  // namespace imagotwin::testing
