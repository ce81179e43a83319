// The update package's two costs on this platform's files: SHA-256 of a
// 200 MiB file and extraction of a 100 MiB package (validation pass
// included).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/utf.h"
#include "package_fixture.h"
#include "updater/package.h"

namespace {

using namespace imagotwin;
namespace fs = std::filesystem;

// The static lambda runs once per process, on the first call. Both benchmarks share the 200 MiB
// input and the package, and the folder is left in place afterwards.
const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "imagotwin-updater-bench";
        fs::create_directories(d);
        bench::writeHashInput(d / "hash.bin");
        bench::writePackage(d / "package.zip", "imagotwin.exe");
        return d;
    }();
    return dir;
}

// Converts through the UTF-8 string of the path, replacing lone surrogates.
std::u16string u16(const fs::path& p) { return utf8ToUtf16(p.string(), LoneSurrogates::Replace); }

void BM_HashPackage200MiB(benchmark::State& state) {
    auto files = systemUpdateFiles();
    const std::u16string path = u16(scratch() / "hash.bin");
    for (auto _ : state)
        if (!files->hashFileSha256(path)) state.SkipWithError("hash failed");
    // 200 << 20 is 209,715,200 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * (int64_t(200) << 20));
}
// Real time is used so that waits on file I/O count in the measurement, not only CPU time.
BENCHMARK(BM_HashPackage200MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractPackage100MiB(benchmark::State& state) {
    auto files = systemUpdateFiles();
    const std::u16string package = u16(scratch() / "package.zip");
    const std::u16string payload = u16(scratch() / "payload");
    for (auto _ : state) {
        // The payload folder is deleted before each extraction so every iteration starts empty;
        // the deletion counts in the timed loop.
        files->deleteTree(payload);
        if (!ExtractPackage(*files, package, payload)) state.SkipWithError("extraction failed");
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(100) << 20));
}
BENCHMARK(BM_ExtractPackage100MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
