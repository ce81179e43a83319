// Throughput of the comparison methods on features of generated photo-like
// images: pairs per second of compareAtLeast at each method's default
// threshold (half the pairs near duplicates, half unrelated), of compare and
// of unrelated pairs alone for the pixel metrics, the string methods also
// behind their histogram pre-test, and extract per second. Only the public
// method interface is used, so the file also builds against older versions
// of the library for before-and-after figures.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "methods/algorithm.h"
#include "methods/string_distances.h"
#include "tests/common/test_images.h"
#include "tests/methods/method_test_helpers.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

constexpr int kBase = 24;  // unrelated pictures; each also gets a near duplicate

struct Corpus {
    std::unique_ptr<Algorithm> method;
    std::vector<FeatureBytes> features;  // base i at 2i, its near duplicate at 2i + 1
    std::vector<FeatureBytes> signatures;
    std::vector<std::pair<size_t, size_t>> pairs;  // alternately similar and unrelated
    std::vector<std::pair<FeatureView, FeatureView>> views;  // the features of `pairs`
};

// A copy at the same size with a few pixels nudged, as a re-save leaves it.
GreyImage retouched(const GreyImage& src, uint64_t seed) {
    Lcg rng(seed);
    GreyImage g = src;
    for (uint8_t& p : g.pixels)
        if (rng.range(0, 19) == 0) p = uint8_t(std::clamp(int(p) + rng.range(-2, 2), 0, 255));
    return g;
}

// Near duplicates alternate between a resized, brightened and noisy copy and
// a lightly retouched one of the same size.
const std::vector<GreyImage>& images() {
    static const std::vector<GreyImage> all = [] {
        std::vector<GreyImage> v;
        for (int i = 0; i < kBase; ++i) {
            v.push_back(photoLike(512, 384, uint64_t(i) + 1));
            v.push_back(i % 2 ? retouched(v.back(), uint64_t(i) + 1000) : perturbed(v.back(), uint64_t(i) + 1000));
        }
        return v;
    }();
    return all;
}

const Corpus& corpus(const std::string& key) {
    static std::vector<std::pair<std::string, std::unique_ptr<Corpus>>> cache;
    for (auto& [k, c] : cache)
        if (k == key) return *c;
    auto c = std::make_unique<Corpus>();
    c->method = createAlgorithm(key, {16, 1});
    for (const GreyImage& img : images()) {
        c->features.push_back(c->method->extract(img));
        c->signatures.push_back(c->method->signature(c->features.back()));
    }
    for (size_t i = 0; i < size_t(kBase); ++i)
        for (size_t j = 0; j < size_t(kBase); ++j) {
            c->pairs.emplace_back(2 * i, 2 * i + 1);
            if (i != j) c->pairs.emplace_back(2 * i, 2 * j + 1);
            else c->pairs.emplace_back(2 * i, 2 * ((j + 1) % kBase));
        }
    for (const auto& [i, j] : c->pairs) c->views.emplace_back(c->features[i], c->features[j]);
    cache.emplace_back(key, std::move(c));
    return *cache.back().second;
}

void BM_CompareAtLeast(benchmark::State& state, const char* key) {
    const Corpus& c = corpus(key);
    const float t = c.method->defaultThreshold();
    size_t at = 0, similar = 0;
    for (auto _ : state) {
        const auto& [a, b] = c.views[at];
        const float s = c.method->compareAtLeast(a, b, t);
        similar += s >= t;
        benchmark::DoNotOptimize(s);
        if (++at == c.views.size()) at = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["similar%"] = 100.0 * double(similar) / double(state.iterations());
}

// As the engine calls it: the histogram pre-test first, the distance only for
// the pairs it lets through.
void BM_PreTestThenCompare(benchmark::State& state, const char* key) {
    const Corpus& c = corpus(key);
    const float t = c.method->defaultThreshold();
    size_t at = 0, similar = 0;
    for (auto _ : state) {
        const auto [i, j] = c.pairs[at];
        float s = 0;
        if (c.method->mayMatch(c.signatures[i], c.signatures[j], c.features[i].size(), c.features[j].size(), t))
            s = c.method->compareAtLeast(c.features[i], c.features[j], t);
        similar += s >= t;
        benchmark::DoNotOptimize(s);
        if (++at == c.pairs.size()) at = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["similar%"] = 100.0 * double(similar) / double(state.iterations());
}

// Levenshtein on unrelated pairs only: the exact distance, the limited one at
// threshold 65, and the limited one behind the pre-test.
void BM_LevenshteinUnrelated(benchmark::State& state) {
    const Corpus& c = corpus("levenshtein");
    const int mode = int(state.range(0));
    size_t at = 1;
    for (auto _ : state) {
        const auto [i, j] = c.pairs[at];
        float s = 0;
        if (mode == 0) s = c.method->compare(c.features[i], c.features[j]);
        else if (mode == 1) s = c.method->compareAtLeast(c.features[i], c.features[j], 65);
        else if (c.method->mayMatch(c.signatures[i], c.signatures[j], 1024, 1024, 65))
            s = c.method->compareAtLeast(c.features[i], c.features[j], 65);
        benchmark::DoNotOptimize(s);
        at += 2;
        if (at >= c.pairs.size()) at = 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(mode == 0 ? "exact" : mode == 1 ? "limit 65" : "pre-test + limit 65");
}

void BM_Extract(benchmark::State& state, const char* key) {
    const auto method = createAlgorithm(key, {16, int(state.range(0))});
    const GreyImage& img = images()[0];
    for (auto _ : state) benchmark::DoNotOptimize(method->extract(img));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// compare without a threshold, on the same pairs: the full work of a pair.
void BM_Compare(benchmark::State& state, const char* key) {
    const Corpus& c = corpus(key);
    size_t at = 0;
    for (auto _ : state) {
        const auto& [a, b] = c.views[at];
        benchmark::DoNotOptimize(c.method->compare(a, b));
        if (++at == c.views.size()) at = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// compareAtLeast at the default threshold on the unrelated pairs only: what
// nearly every pair of an all-pairs search is.
void BM_CompareUnrelated(benchmark::State& state, const char* key) {
    const Corpus& c = corpus(key);
    const float t = c.method->defaultThreshold();
    size_t at = 1, similar = 0;
    for (auto _ : state) {
        const auto& [a, b] = c.views[at];
        const float s = c.method->compareAtLeast(a, b, t);
        similar += s >= t;
        benchmark::DoNotOptimize(s);
        at += 2;
        if (at >= c.views.size()) at = 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["similar%"] = 100.0 * double(similar) / double(state.iterations());
}

void registerAll() {
    for (const char* key : kAllKeys) {
        benchmark::RegisterBenchmark((std::string("CompareAtLeast/") + key).c_str(), BM_CompareAtLeast, key);
        benchmark::RegisterBenchmark((std::string("Extract/") + key).c_str(), BM_Extract, key)->Arg(1);
    }
    for (const char* key : kHashKeys)
        benchmark::RegisterBenchmark((std::string("Extract/") + key).c_str(), BM_Extract, key)->Arg(8);
    for (const char* key : {"levenshtein", "sift"})
        benchmark::RegisterBenchmark((std::string("PreTestThenCompare/") + key).c_str(), BM_PreTestThenCompare, key);
    for (const char* key : {"mse", "mae", "ssim", "mssim"}) {
        benchmark::RegisterBenchmark((std::string("Compare/") + key).c_str(), BM_Compare, key);
        benchmark::RegisterBenchmark((std::string("CompareUnrelated/") + key).c_str(), BM_CompareUnrelated, key);
    }
    benchmark::RegisterBenchmark("LevenshteinUnrelated", BM_LevenshteinUnrelated)->Arg(0)->Arg(1)->Arg(2);
}

}  // namespace

void registerPixelSumBenchmarks();

int main(int argc, char** argv) {
    registerAll();
    registerPixelSumBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
