// Measures what decoding only as large as a method needs changes: the speed
// of decode plus extract, and the similarities of near-copy pairs, each with
// the 512-pixel decode ("full", what every method got before) and with the
// method's decodeSide as the cover size ("cover"). Also writes very large
// test images row by row and decodes one file once, for peak-memory runs
// under /usr/bin/time -v.
//
//   decode-cover-compare speed METHOD ROUNDS FILE...
//   decode-cover-compare extract METHOD full|cover FILE...   (one pass, for callgrind)
//   decode-cover-compare pairs METHOD PAIRS_FILE      (lines "a<TAB>b<TAB>kind")
//   decode-cover-compare decode FILE [THREADS]
//   decode-cover-compare write-jpeg FILE W H
//   decode-cover-compare write-png FILE W H
//
// METHOD is a method key, optionally with ":variants" (dhash:8).
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/decode.h"
#include "methods/algorithm.h"

using namespace imagotwin;

namespace {

// "key" or "key:variants".
std::unique_ptr<Algorithm> makeMethod(const std::string& keyAndVariants) {
    // "dhash:8" gives key "dhash" with 8 variants. Without a colon, substr(0, npos) keeps the
    // whole string and variants stay at their default.
    const size_t colon = keyAndVariants.find(':');
    HashParams p;
    // atoi gives 0 for non-numeric text after the colon.
    if (colon != std::string::npos) p.variants = std::atoi(keyAndVariants.c_str() + colon + 1);
    return createAlgorithm(keyAndVariants.substr(0, colon), p);
}

// Both modes decode with a 512 target; cover only adds the method's decodeSide as coverSide, so
// timings and features differ by that option alone.
bool features(const Algorithm& m, const std::vector<uint8_t>& bytes, bool cover, FeatureBytes& out) {
    DecodeOptions options;
    if (cover) options.coverSide = m.decodeSide();
    GreyImage g;
    if (!decodeGrey(bytes, 512, g, options)) return false;
    out = m.extract(g);
    return true;
}

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

int speed(const std::string& method, int rounds, const std::vector<std::string>& files) {
    const auto m = makeMethod(method);
    if (!m) return 2;
    std::vector<std::vector<uint8_t>> data(files.size());
    // Files are read once before timing, so disk time stays out of the figures. A failed read
    // leaves that buffer empty.
    for (size_t i = 0; i < files.size(); ++i) readFileBytes(files[i], data[i]);
    std::vector<double> full, cover;
    for (int r = 0; r < rounds; ++r)
        for (int pass = 0; pass < 2; ++pass) {
            // Alternate which goes first, so that neither always runs warm.
            const bool useCover = (pass == 0) == (r % 2 == 1);
            const auto t0 = std::chrono::steady_clock::now();
            FeatureBytes f;
            for (const auto& d : data)
                if (!features(*m, d, useCover, f)) return 3;
            (useCover ? cover : full).push_back(seconds(t0));
        }
    // Sorts its own copy and prints the minimum and the element at size/2 (the upper median for an
    // even count). It reads front(), so ROUNDS must be at least 1.
    auto report = [&](const char* name, std::vector<double> t) {
        std::sort(t.begin(), t.end());
        std::printf("%s %-5s images %zu  min %.3f s (%.1f img/s)  median %.3f s (%.1f img/s)\n", method.c_str(), name,
                    data.size(), t.front(), double(data.size()) / t.front(), t[t.size() / 2],
                    double(data.size()) / t[t.size() / 2]);
        return t;
    };
    const auto a = report("full", full), b = report("cover", cover);
    // Full time divided by cover time, so a value above 1 means cover is faster.
    std::printf("%s speed-up  min %.2fx  median %.2fx\n", method.c_str(), a.front() / b.front(),
                a[a.size() / 2] / b[b.size() / 2]);
    return 0;
}

int pairs(const std::string& method, const std::string& listFile) {
    const auto m = makeMethod(method);
    if (!m) return 2;
    std::ifstream in(listFile);
    std::string line;
    struct Tally {
        int pairs = 0, over1 = 0, crossed = 0;
        double maxDelta = 0, sumDelta = 0;
    };
    std::map<std::string, Tally> byKind;
    // The method's default threshold decides whether a pair crosses.
    const float threshold = m->defaultThreshold();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string a, b, kind;
        // Lines without two tab-separated paths are skipped; the kind may be empty.
        if (!std::getline(fields, a, '\t') || !std::getline(fields, b, '\t')) continue;
        std::getline(fields, kind);
        std::vector<uint8_t> da, db;
        if (!readFileBytes(a, da) || !readFileBytes(b, db)) continue;
        FeatureBytes fa, fb, ca, cb;
        // Four extracts per pair (full and cover for each file). A pair where any of them fails is
        // dropped.
        if (!features(*m, da, false, fa) || !features(*m, db, false, fb) || !features(*m, da, true, ca) ||
            !features(*m, db, true, cb))
            continue;
        const float before = m->compare(fa, fb), after = m->compare(ca, cb);
        const double delta = std::fabs(double(after) - double(before));
        // Each pair is counted under its own kind and also under "all".
        for (const std::string& k : {kind, std::string("all")}) {
            Tally& t = byKind[k];
            ++t.pairs;
            t.over1 += delta > 1.0;
            // For example, with threshold 90, before 91.5 and after 89.8 give delta 1.7, so the
            // pair counts in both over1 and crossed.
            t.crossed += (before >= threshold) != (after >= threshold);
            t.maxDelta = std::max(t.maxDelta, delta);
            t.sumDelta += delta;
        }
    }
    for (const auto& [kind, t] : byKind)
        std::printf("%s %-12s pairs %4d  changed >1 point %4d (%.1f %%)  mean |d| %.2f  max |d| %.2f  "
                    "crossing %.0f %%: %d\n",
                    method.c_str(), kind.c_str(), t.pairs, t.over1, 100.0 * t.over1 / std::max(1, t.pairs),
                    t.sumDelta / std::max(1, t.pairs), t.maxDelta, double(threshold), t.crossed);
    return 0;
}

int decodeOnce(const std::string& file, int threads) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(file, bytes)) return 3;
    // One budget is shared by all threads, so its peak shows what concurrent decodes of this file
    // reserve together.
    DecodeBudget budget;
    std::vector<std::thread> workers;
    // Thread counts below 1 become one.
    std::vector<GreyImage> out(size_t(std::max(1, threads)));
    std::vector<int> ok(out.size(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t t = 0; t < out.size(); ++t)
        workers.emplace_back([&, t] {
            DecodeOptions options;
            options.budget = &budget;
            // Every thread decodes the same bytes; only thread 0's result and sizes are printed.
            ok[t] = decodeGrey(bytes, 512, out[t], options);
        });
    for (auto& w : workers) w.join();
    std::printf("%s: %s %dx%d from %dx%d in %.2f s, budget peak %.1f MiB\n", file.c_str(), ok[0] ? "decoded" : "refused",
                out[0].width, out[0].height, out[0].sourceWidth, out[0].sourceHeight, seconds(t0),
                double(budget.peak()) / (1 << 20));
    return ok[0] ? 0 : 1;
}

// A smooth colour picture with some texture, row by row.
void pictureRow(int w, int y, std::vector<uint8_t>& rgb) {
    for (int x = 0; x < w; ++x) {
        // Red steps every 37 columns and 53 rows, wrapping at 256. Green is a slow sine around 128
        // (28..228). Blue is x XOR y shifted down by 4.
        rgb[3 * size_t(x)] = uint8_t((x / 37 + y / 53) & 255);
        rgb[3 * size_t(x) + 1] = uint8_t(128 + 100 * std::sin(x * 0.0007 + y * 0.0011));
        rgb[3 * size_t(x) + 2] = uint8_t(((x ^ y) >> 4) & 255);
    }
}

int writeJpeg(const std::string& file, int w, int h) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 3;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Output streams straight to the file, and pixels come one row at a time. Memory is therefore
    // one row wide whatever the height.
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // in_color_space is already set, so the defaults chosen here fit RGB input.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        pictureRow(w, y, row);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return 0;
}

int writePng(const std::string& file, int w, int h) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 3;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // Level 1 is the quickest nonzero zlib setting, so very large files are written fast.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The header must be written before the first row.
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        pictureRow(w, y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    // Each mode checks its exact or minimum argument count. Anything else falls through to the
    // usage message with code 2.
    if (a.size() >= 4 && a[0] == "speed")
        return speed(a[1], std::atoi(a[2].c_str()), std::vector<std::string>(a.begin() + 3, a.end()));
    if (a.size() == 3 && a[0] == "pairs") return pairs(a[1], a[2]);
    // One untimed pass. The third word selects cover only when it is exactly "cover"; any other
    // word means full.
    if (a.size() >= 4 && a[0] == "extract") {
        const auto m = makeMethod(a[1]);
        if (!m) return 2;
        FeatureBytes f;
        for (size_t i = 3; i < a.size(); ++i) {
            std::vector<uint8_t> bytes;
            if (!readFileBytes(a[i], bytes) || !features(*m, bytes, a[2] == "cover", f)) return 3;
        }
        return 0;
    }
    // Without a thread count, one thread decodes.
    if (a.size() >= 2 && a[0] == "decode") return decodeOnce(a[1], a.size() > 2 ? std::atoi(a[2].c_str()) : 1);
    if (a.size() == 4 && a[0] == "write-jpeg") return writeJpeg(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()));
    if (a.size() == 4 && a[0] == "write-png") return writePng(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()));
    std::fprintf(stderr, "usage: see the top of decode_cover_compare.cpp\n");
    return 2;
}
