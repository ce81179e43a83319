// The pixel sums on one 256 x 256 SSIM block, in each instruction set the
// processor has: bytes per second of the cross sum alone and of the cross
// sum with the sum of squared differences.
#include <benchmark/benchmark.h>

#include <string>

#include "methods/pixel_sums.h"
#include "tests/methods/test_images.h"

using namespace imagotwin;
using namespace imagotwin::methods;

namespace {

void BM_PixelSums(benchmark::State& state, pixelSums::Isa isa, bool withSquaredDiff) {
    const GreyImage a = testing::photoLike(256, 256, 1), b = testing::photoLike(256, 256, 2);
    const pixelSums::Window w{a.pixels.data(), b.pixels.data(), 256, 256, 256};
    for (auto _ : state) {
        if (withSquaredDiff) benchmark::DoNotOptimize(pixelSums::crossAndSquaredDiff(w, isa));
        else benchmark::DoNotOptimize(pixelSums::cross(w, isa));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 65536);
}

}  // namespace

void registerPixelSumBenchmarks() {
    const std::pair<pixelSums::Isa, const char*> isas[] = {
        {pixelSums::Isa::plain, "plain"}, {pixelSums::Isa::sse2, "sse2"}, {pixelSums::Isa::avx2, "avx2"}};
    for (const auto& [isa, name] : isas) {
        if (!pixelSums::available(isa)) continue;
        benchmark::RegisterBenchmark((std::string("CrossSum256/") + name).c_str(), BM_PixelSums, isa, false);
        benchmark::RegisterBenchmark((std::string("CrossAndSquaredDiff256/") + name).c_str(), BM_PixelSums, isa, true);
    }
}
