// Decoding speed of the search path: a 12 MP photo-like JPEG (quality 90)
// reduced to 512 pixels, the same file decoded at full size and then reduced
// (what a decoder without DCT scaling would do), a 1920x1080 PNG, and the
// small resampling every method does. Items per second are images per second.
//
//   imaging_bench [benchmark flags]
//   imaging_bench --write-jpeg=FILE   writes the JPEG fixture and exits
//                                     (djpeg-compare.sh times djpeg on it)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "imaging/decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Smooth shading, a few hard-edged shapes and sensor-like noise, so that the
// entropy coder has a realistic amount of work.
std::vector<uint8_t> photoLike(int w, int h) {
    // A fixed seed makes every call produce the same pixels for a given size.
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Normalised coordinates make the shapes scale with the image size.
            const double fx = double(x) / w, fy = double(y) / h;
            double r = 90 + 110 * fx + 30 * std::sin(fy * 9);
            double g = 70 + 120 * fy + 25 * std::cos(fx * 7);
            double b = 140 - 60 * fx + 40 * std::sin((fx + fy) * 5);
            // A flat-coloured disc of radius 0.2 (0.2² = 0.04), centred at (0.35, 0.45).
            if ((fx - 0.35) * (fx - 0.35) + (fy - 0.45) * (fy - 0.45) < 0.04) r = 230, g = 180, b = 60;
            // A rectangle spanning 0.6 to 0.85 across and 0.2 to 0.7 down, with red and green
            // dimmed and blue set to 200.
            if (fx > 0.6 && fx < 0.85 && fy > 0.2 && fy < 0.7) r *= 0.5, g *= 0.6, b = 200;
            seed = seed * 1664525u + 1013904223u;
            // seed >> 24 is 0..255; mod 13 minus 6 gives -6..6, shared by all three channels.
            const double noise = double(int(seed >> 24) % 13 - 6);
            uint8_t* px = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            px[0] = uint8_t(std::clamp(r + noise, 0.0, 255.0));
            px[1] = uint8_t(std::clamp(g + noise, 0.0, 255.0));
            px[2] = uint8_t(std::clamp(b + noise, 0.0, 255.0));
        }
    return rgb;
}

Bytes encodeJpeg(const std::vector<uint8_t>& rgb, int w, int h, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    // The colour space must be set before jpeg_set_defaults, which picks its defaults from it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline-compatible values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes a non-const row pointer, but it only reads input rows.
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(cinfo.next_scanline) * size_t(w) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated mem with malloc, so the bytes are copied out and the buffer is
    // freed.
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

Bytes encodePng(const std::vector<uint8_t>& rgb, int w, int h) {
    png_image image;
    // The simplified libpng interface needs the struct zeroed and its version set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the needed size. A row stride of 0 means
    // rows packed at width times 3.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    // Shrinks to the size the second call actually wrote.
    out.resize(size);
    return out;
}

const Bytes& photoJpeg() {
    // Built once on first use as a 4000 x 3000 (12 MP) image. Each benchmark fetches it before its
    // timed loop, so encoding is never timed.
    static const Bytes jpeg = encodeJpeg(photoLike(4000, 3000), 4000, 3000, 90);
    return jpeg;
}

const Bytes& hdPng() {
    static const Bytes png = encodePng(photoLike(1920, 1080), 1920, 1080);
    return png;
}

void BM_DecodeGreyJpeg12MpTo512(benchmark::State& state) {
    const Bytes& jpeg = photoJpeg();
    for (auto _ : state) {
        imagotwin::GreyImage g;
        if (!imagotwin::decodeGrey(jpeg, 512, g)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(g.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_MB"] = double(jpeg.size()) / 1e6;
}
BENCHMARK(BM_DecodeGreyJpeg12MpTo512)->Unit(benchmark::kMillisecond);

void BM_DecodeGreyJpeg12MpFullThenResample(benchmark::State& state) {
    const Bytes& jpeg = photoJpeg();
    for (auto _ : state) {
        imagotwin::GreyImage g;
        // Target 0 decodes at full size. The area resample to 512 x 384 then keeps the 4:3 shape.
        if (!imagotwin::decodeGrey(jpeg, 0, g)) state.SkipWithError("decode failed");
        imagotwin::GreyImage r = imagotwin::resampleArea(g, 512, 384);
        benchmark::DoNotOptimize(r.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeGreyJpeg12MpFullThenResample)->Unit(benchmark::kMillisecond);

void BM_DecodeGreyPng1080pTo512(benchmark::State& state) {
    const Bytes& png = hdPng();
    for (auto _ : state) {
        imagotwin::GreyImage g;
        if (!imagotwin::decodeGrey(png, 512, g)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(g.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_MB"] = double(png.size()) / 1e6;
}
BENCHMARK(BM_DecodeGreyPng1080pTo512)->Unit(benchmark::kMillisecond);

void BM_ResampleArea512x384To17x16(benchmark::State& state) {
    imagotwin::GreyImage src;
    src.width = 512;
    src.height = 384;
    src.pixels.resize(512 * 384);
    // A fixed, non-constant pattern; i * 31 % 251 stays below 251.
    for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = uint8_t(i * 31 % 251);
    for (auto _ : state) {
        imagotwin::GreyImage r = imagotwin::resampleArea(src, 17, 16);
        benchmark::DoNotOptimize(r.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResampleArea512x384To17x16)->Unit(benchmark::kMicrosecond);

void BM_RenderThumbnailJpeg12Mp(benchmark::State& state) {
    const Bytes& jpeg = photoJpeg();
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!imagotwin::renderThumbnail(jpeg, 96, 96, out)) state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderThumbnailJpeg12Mp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Checked before benchmark::Initialize, so the benchmark library never sees this flag. The
    // first such argument writes the fixture and exits.
    for (int i = 1; i < argc; ++i) {
        const char* prefix = "--write-jpeg=";
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            const Bytes& jpeg = photoJpeg();
            FILE* f = std::fopen(argv[i] + std::strlen(prefix), "wb");
            // Exits with 1 if the file cannot be opened or the write is short; after that, the
            // close result decides.
            if (!f || std::fwrite(jpeg.data(), 1, jpeg.size(), f) != jpeg.size()) return 1;
            return std::fclose(f) == 0 ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    // Any argument still left after Initialize is unknown and ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
