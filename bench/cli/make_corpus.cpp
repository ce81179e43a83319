// Writes a benchmark corpus of full-HD JPEGs: `count` distinct pictures plus
// `near` near-copies of some of them (recompressed, brightened or scaled
// down), so a whole-run benchmark has real decoding work and real groups.
//
//   make-corpus OUT_DIR [COUNT=2000] [NEAR=300] [THREADS=2]
//
// Each picture is a random field of soft colour patches with a finer texture
// on top: cheap to make, photo-like in size (a few hundred KB) and far apart
// for every hash. Same arguments, same bytes.
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every full picture is 1920 x 1080; scaleTwoThirds and the near-copy path read their source at
// these sizes.
constexpr int kW = 1920;
constexpr int kH = 1080;

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // Three shift-xor steps on the 64-bit state, then the top 32 bits are returned.
        return uint32_t(s >> 32);
    }
    // Dividing by 2^32 keeps the result in [0, 1), even for the largest 32-bit value.
    double unit() { return next() / 4294967296.0; }
};

// The picture of seed `id`, as RGB rows; `brighten` adds to every channel.
std::vector<uint8_t> picture(uint32_t id, int brighten) {
    // 16 x 9 patches need 17 x 10 corner colours, so the right and bottom edges have a corner to
    // blend towards.
    constexpr int gx = 16, gy = 9;  // patch grid, bilinearly blended
    Rng rng(id + 1);
    double grid[gy + 1][gx + 1][3];
    for (auto& row : grid)
        for (auto& cell : row)
            for (double& c : cell) c = 20 + 215 * rng.unit();
    const double fx = 0.02 + 0.08 * rng.unit(), fy = 0.02 + 0.08 * rng.unit();
    const double amp = 6 + 10 * rng.unit();
    std::vector<double> wave(kW);
    // The horizontal ripple depends only on x, so it is computed once per picture.
    for (int x = 0; x < kW; ++x) wave[size_t(x)] = amp * std::sin(x * fx);

    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    // Grain comes from its own 32-bit linear congruential sequence. It advances once per pixel in
    // raster order, and all three channels of that pixel share the value.
    uint32_t noise = id * 2654435761u + 7;
    for (int y = 0; y < kH; ++y) {
        // Maps row y into grid rows. For example, y = 540 gives v = 4.5, so y0 = 4 and ty = 0.5.
        // The last row, 1079, gives v ≈ 8.99, so y0 + 1 = 9 is still inside the 10-row grid.
        const double v = double(y) * gy / kH;
        const int y0 = int(v);
        const double ty = v - y0;
        const double wy = amp * std::sin(y * fy);
        uint8_t* out = &rgb[size_t(y) * kW * 3];
        for (int x = 0; x < kW; ++x) {
            const double u = double(x) * gx / kW;
            const int x0 = int(u);
            const double tx = u - x0;
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0..15, which are centred to -7.5..7.5.
            const double grain = double(noise >> 28) - 7.5;
            for (int c = 0; c < 3; ++c) {
                const double top = grid[y0][x0][c] * (1 - tx) + grid[y0][x0 + 1][c] * tx;
                const double bottom = grid[y0 + 1][x0][c] * (1 - tx) + grid[y0 + 1][x0 + 1][c] * tx;
                const double val = top * (1 - ty) + bottom * ty + wave[size_t(x)] + wy + grain + brighten;
                // Clamping before the cast makes brightened copies saturate instead of wrapping.
                out[x * 3 + c] = uint8_t(val < 0 ? 0 : val > 255 ? 255 : val);
            }
        }
    }
    return rgb;
}

// Box-filtered 2/3 scale (1920 x 1080 -> 1280 x 720).
std::vector<uint8_t> scaleTwoThirds(const std::vector<uint8_t>& src, int& w, int& h) {
    w = kW * 2 / 3;
    h = kH * 2 / 3;
    std::vector<uint8_t> dst(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Averages the 2 x 2 source block at floor(1.5 x), floor(1.5 y). For example, x =
                // 1 reads columns 1 and 2, and x = 2 reads 3 and 4. The last x, 1279, reads 1918
                // and 1919, so the block stays inside.
                const int sx = x * 3 / 2, sy = y * 3 / 2;
                const int sum = src[(size_t(sy) * kW + sx) * 3 + c] + src[(size_t(sy) * kW + sx + 1) * 3 + c] +
                                src[(size_t(sy + 1) * kW + sx) * 3 + c] +
                                src[(size_t(sy + 1) * kW + sx + 1) * 3 + c];
                // Adding 2 rounds the average of four to the nearest value.
                dst[(size_t(y) * w + x) * 3 + c] = uint8_t((sum + 2) / 4);
            }
    return dst;
}

bool writeJpeg(tjhandle tj, const std::vector<uint8_t>& rgb, int w, int h, int quality,
               const std::filesystem::path& file) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 lets turbojpeg take the row length from the width. Because jpeg starts null,
    // turbojpeg allocates the output buffer.
    if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, TJFLAG_FASTDCT) != 0)
        return false;
    FILE* f = std::fopen(file.c_str(), "wb");
    bool ok = f && std::fwrite(jpeg, 1, size, f) == size;
    // The file is closed even after a failed write, and a failed close also reports failure.
    if (f) ok = std::fclose(f) == 0 && ok;
    tjFree(jpeg);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-corpus OUT_DIR [COUNT=2000] [NEAR=300] [THREADS=2]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // atoi gives 0 for non-numeric text, so such a COUNT or NEAR writes none of that kind.
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int near = argc > 3 ? std::atoi(argv[3]) : 300;
    const int threads = argc > 4 ? std::max(1, std::atoi(argv[4])) : 2;
    std::filesystem::create_directories(out);

    // Threads claim indices from this counter, so each index is written once, in no fixed order.
    // Each file's bytes still depend only on its index.
    std::atomic<int> nextItem{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        tjhandle tj = tjInitCompress();
        // After a failure each thread stops at its next claim; files already started still finish.
        for (int i = nextItem++; i < count + near && !failed; i = nextItem++) {
            char name[64];
            bool ok;
            if (i < count) {
                std::snprintf(name, sizeof name, "img-%05d.jpg", i);
                ok = writeJpeg(tj, picture(uint32_t(i), 0), kW, kH, 88, out / name);
            } else {
                // Near-copies of every k-th picture, in three kinds.
                const int k = i - count;
                // Spreads the near-copies evenly over the originals. With count 2000 and near 300,
                // k = 150 gives of = 1000, and k % 3 = 0 makes it the quality-60 copy. max(near,
                // 1) keeps the division defined.
                const int of = int((int64_t(k) * count) / std::max(near, 1));
                switch (k % 3) {
                case 0:
                    std::snprintf(name, sizeof name, "near-%05d-of-%05d-q60.jpg", k, of);
                    ok = writeJpeg(tj, picture(uint32_t(of), 0), kW, kH, 60, out / name);
                    break;
                case 1:
                    std::snprintf(name, sizeof name, "near-%05d-of-%05d-bright.jpg", k, of);
                    ok = writeJpeg(tj, picture(uint32_t(of), 12), kW, kH, 88, out / name);
                    break;
                default: {
                    std::snprintf(name, sizeof name, "near-%05d-of-%05d-720p.jpg", k, of);
                    int w = 0, h = 0;
                    const std::vector<uint8_t> small = scaleTwoThirds(picture(uint32_t(of), 0), w, h);
                    ok = writeJpeg(tj, small, w, h, 85, out / name);
                }
                }
            }
            if (!ok) {
                std::fprintf(stderr, "make-corpus: cannot write %s: %s\n", name, tjGetErrorStr2(tj));
                failed = true;
            }
        }
        tjDestroy(tj);
    };
    std::vector<std::thread> pool;
    // Starts threads - 1 extra workers, because the calling thread runs work too.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return failed ? 1 : 0;
}
