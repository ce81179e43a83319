// Engine benchmarks: the SHA-256 routine, the two comparison strategies on
// synthetic hashes, and whole searches over a folder of real JPEGs named by
// environment variables (bench/engine/run-engine-bench.sh prepares them):
//   IMAGOTWIN_BENCH_PHOTOS  folder of full-HD JPEGs (cold, warm and exact runs)
//   IMAGOTWIN_BENCH_WARM    larger folder for the warm-cache run (default: the above)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/discovery.h"
#include "engine/grouping.h"
#include "engine/parallel.h"
#include "engine/pipeline.h"
#include "engine/sha256.h"
#include "imaging/decode.h"

namespace imagotwin {
namespace {

void BM_Sha256(benchmark::State& state) {
    // Argument 1 asks for the hardware engine and 0 for the portable one. The label below shows
    // whether hardware support was present.
    const auto engine = state.range(0) ? Sha256::Engine::Hardware : Sha256::Engine::Portable;
    // 64 MiB of fixed pseudo-random bytes, filled once outside the timed loop.
    std::vector<uint8_t> data(size_t(64) << 20);
    std::mt19937 rng(1);
    for (auto& b : data) b = uint8_t(rng());
    for (auto _ : state) {
        // A fresh hasher per iteration, so each iteration times one full update and finish.
        Sha256 h(engine);
        h.update(data.data(), data.size());
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.SetLabel(state.range(0) ? (Sha256::hardwareAvailable() ? "sha-ni" : "sha-ni missing: portable")
                                  : "portable");
}
BENCHMARK(BM_Sha256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// n random hashes of `bits` bits with every tenth image a near copy of an
// earlier one, so that the comparison also finds matches.
std::vector<std::vector<uint8_t>> syntheticHashes(size_t n, uint64_t bits, uint32_t seed) {
    // Rounds the bit count up to whole 64-bit words: 64 bits gives 1 word (8 bytes), and 65 gives
    // 2.
    const size_t words = (bits + 63) / 64;
    std::mt19937_64 rng(seed);
    std::vector<std::vector<uint8_t>> out(n, std::vector<uint8_t>(words * 8));
    for (size_t i = 0; i < n; ++i) {
        // Items 10, 20, 30 and so on copy a random earlier item and flip one bit. Each therefore
        // differs by one bit from its source, which may itself be a copy.
        if (i > 0 && i % 10 == 0) {
            out[i] = out[rng() % i];
            out[i][rng() % out[i].size()] ^= uint8_t(1u << (rng() % 8));
        } else {
            for (size_t w = 0; w < words; ++w) {
                const uint64_t v = rng();
                std::memcpy(&out[i][w * 8], &v, 8);
            }
        }
    }
    return out;
}

void BM_PairwiseDHash16(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const auto method = createAlgorithm("dhash", HashParams{16, 1});
    // The hash width comes from the method, so the features have the size this dhash setting
    // produces.
    const auto features = syntheticHashes(n, method->bitCount(), 2);
    const std::vector<ResultFile> files(n);
    const PropertyFilter filter(SearchRequest{}, files);
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        std::vector<NeighbourList> neighbours(n);
        // Signatures are rebuilt inside the timed loop, so their cost is counted.
        const auto signatures = makeSignatures(*method, features);
        const PairwiseComparison job{*method, features, signatures, 90.f, filter};
        // Each index writes only its own neighbour list, so no two workers write the same list.
        parallelFor(n, hardwareThreads(), cancel, [&](uint64_t a) {
            compareOnePairwise(uint32_t(a), job, neighbours[a]);
        });
        benchmark::DoNotOptimize(formGroups(neighbours));
    }
    // 20000 images give 199,990,000 unordered pairs.
    state.counters["pairs"] = double(n) * double(n - 1) / 2;
}
BENCHMARK(BM_PairwiseDHash16)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultiIndexDHash8(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const float threshold = 95.f;
    const uint64_t bits = 64;
    // The radius follows from the threshold and the 64-bit width, and it also fixes the block
    // count reported at the end.
    const int64_t radius = distanceRadius(threshold, bits);
    const auto features = syntheticHashes(n, bits, 3);
    const std::vector<ResultFile> files(n);
    const PropertyFilter filter(SearchRequest{}, files);
    const std::atomic<bool> cancel{false};
    double buildSeconds = 0, memory = 0, visited = 0, matches = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Only the index build is timed here; the whole iteration is the benchmark's own figure.
        const MultiIndex index(bits, radius, features);
        buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        memory = double(index.memoryBytes());
        std::vector<NeighbourList> neighbours(n);
        std::atomic<uint64_t> candidates{0};
        const IndexedComparison job{index, features, bits, threshold, filter};
        parallelFor(n, hardwareThreads(), cancel, [&](uint64_t a) {
            // One query object per thread, reused for every item that thread handles.
            thread_local MultiIndex::Query q;
            // Candidate counts from all threads are summed atomically.
            candidates += compareOneIndexed(uint32_t(a), job, neighbours[a], q);
        });
        visited = double(candidates.load());
        matches = 0;
        for (const auto& l : neighbours) matches += double(l.size());
        benchmark::DoNotOptimize(formGroups(neighbours));
    }
    // Every counter holds the value from the last of the three iterations.
    state.counters["build_s"] = buildSeconds;
    state.counters["index_MiB"] = memory / (1 << 20);
    state.counters["candidates"] = visited;
    state.counters["matches"] = matches;
    state.counters["blocks"] = double(indexBlockCount(bits, radius));
}
BENCHMARK(BM_MultiIndexDHash8)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const char* folderFrom(const char* variable, const char* fallback = nullptr) {
    const char* v = std::getenv(variable);
    // A set, non-empty variable wins. Otherwise the fallback variable's value is returned as is,
    // possibly null.
    if (v && *v) return v;
    return fallback ? std::getenv(fallback) : nullptr;
}

SearchRequest photoRequest(const char* folder, const char* algo) {
    SearchRequest r;
    r.folders = {folder};
    r.recursive = true;
    r.algo = algo;
    r.hashSize = 16;
    r.threshold = 90.f;
    return r;
}

void reportSearch(benchmark::State& state, const SearchResult& r) {
    state.counters["images"] = double(r.filesFound);
    // Counted as a rate: files times iterations, divided by the elapsed time.
    state.counters["images_per_s"] =
        benchmark::Counter(double(r.filesFound) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["groups"] = double(r.groups.size());
    state.counters["from_cache"] = double(r.fromCache);
}

void BM_SearchCold(benchmark::State& state) {
    const char* folder = folderFrom("IMAGOTWIN_BENCH_PHOTOS");
    if (!folder) return state.SkipWithError("IMAGOTWIN_BENCH_PHOTOS is not set");
    const SearchRequest r = photoRequest(folder, "dhash");
    const std::atomic<bool> cancel{false};
    SearchResult last;
    for (auto _ : state) last = runSearch(r, {}, cancel);
    reportSearch(state, last);
}
BENCHMARK(BM_SearchCold)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_SearchWarm(benchmark::State& state) {
    // Uses the warm folder if it is set, else the photo folder.
    const char* folder = folderFrom("IMAGOTWIN_BENCH_WARM", "IMAGOTWIN_BENCH_PHOTOS");
    if (!folder) return state.SkipWithError("IMAGOTWIN_BENCH_WARM is not set");
    SearchRequest r = photoRequest(folder, "dhash");
    // The cache file goes in the system temporary folder and is deleted after the run.
    r.cachePath = std::filesystem::temp_directory_path() / "imagotwin-bench-warm.cache";
    const std::atomic<bool> cancel{false};
    // This first run is untimed, so every timed run finds a cache that is already written.
    runSearch(r, {}, cancel);  // fills the cache
    SearchResult last;
    for (auto _ : state) last = runSearch(r, {}, cancel);
    reportSearch(state, last);
    std::filesystem::remove(r.cachePath);
}
BENCHMARK(BM_SearchWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SearchExact(benchmark::State& state) {
    const char* folder = folderFrom("IMAGOTWIN_BENCH_PHOTOS");
    if (!folder) return state.SkipWithError("IMAGOTWIN_BENCH_PHOTOS is not set");
    const SearchRequest r = photoRequest(folder, "exact");
    const std::atomic<bool> cancel{false};
    uint64_t bytes = 0;
    // Sizes are summed once before timing, so bytes per second counts every file's full size in
    // each iteration.
    for (const auto& p : discoverFiles(r)) bytes += std::filesystem::file_size(p);
    SearchResult last;
    // The benchmark argument, 1 or 2, is passed through as runSearch's fourth parameter.
    for (auto _ : state) last = runSearch(r, {}, cancel, unsigned(state.range(0)));
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
    reportSearch(state, last);
}
BENCHMARK(BM_SearchExact)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Read and hash every file on one thread: the figure to hold against
// `sha256sum` over the same files.
void BM_HashFiles(benchmark::State& state) {
    const char* folder = folderFrom("IMAGOTWIN_BENCH_PHOTOS");
    if (!folder) return state.SkipWithError("IMAGOTWIN_BENCH_PHOTOS is not set");
    const auto paths = discoverFiles(photoRequest(folder, "exact"));
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        // One buffer is reused for every file of an iteration.
        std::vector<uint8_t> data;
        for (const auto& p : paths) {
            // Unreadable files are skipped and left out of the byte count.
            if (!readFileBytes(p, data)) continue;
            bytes += data.size();
            benchmark::DoNotOptimize(sha256(data.data(), data.size()));
        }
    }
    // bytes is reset each iteration, so this multiplies one iteration's total by the iteration
    // count.
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_HashFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace imagotwin

BENCHMARK_MAIN();
