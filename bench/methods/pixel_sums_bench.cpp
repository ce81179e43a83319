// The pixel sums in each instruction set the processor has: bytes per
// second of the cross sum of one 256 x 256 SSIM block and of the four block
// cross sums of an MSSIM block row (128 x 32).
#include <benchmark/benchmark.h>

#include <string>

#include "methods/pixel_sums.h"
#include "tests/common/test_images.h"

using namespace imagotwin;
using namespace imagotwin::methods;

namespace {

void BM_CrossSum(benchmark::State& state, pixelSums::Isa isa) {
    const GreyImage a = testing::photoLike(256, 256, 1), b = testing::photoLike(256, 256, 2);
    const pixelSums::Window w{a.pixels.data(), b.pixels.data(), 256, 256, 256};
    for (auto _ : state) benchmark::DoNotOptimize(pixelSums::cross(w, isa));
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 65536);
}

void BM_BlockRow(benchmark::State& state, pixelSums::Isa isa) {
    const GreyImage a = testing::photoLike(128, 32, 1), b = testing::photoLike(128, 32, 2);
    const pixelSums::Window w{a.pixels.data(), b.pixels.data(), 128, 32, 128};
    uint64_t out[4];
    for (auto _ : state) {
        pixelSums::crossPerStrip(w, 32, out, isa);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 4096);
}

}  // namespace

void registerPixelSumBenchmarks() {
    const std::pair<pixelSums::Isa, const char*> isas[] = {
        {pixelSums::Isa::plain, "plain"}, {pixelSums::Isa::sse2, "sse2"}, {pixelSums::Isa::avx2, "avx2"},
        {pixelSums::Isa::avx512vnni, "avx512vnni"}};
    for (const auto& [isa, name] : isas) {
        if (!pixelSums::available(isa)) continue;
        benchmark::RegisterBenchmark((std::string("CrossSum256/") + name).c_str(), BM_CrossSum, isa);
        benchmark::RegisterBenchmark((std::string("CrossSumBlockRow128x32/") + name).c_str(), BM_BlockRow, isa);
    }
}
