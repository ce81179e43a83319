// Rebuilding the results list's rows: 100,000 files in 10,000 groups, once
// per sort mode. The list rebuilds after every sort change and file action,
// so this has to stay far below a frame's worth of waiting.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "results/display_rows.h"
#include "results/view_state.h"

namespace imagotwin {
namespace {

SearchResult largeResult() {
    constexpr size_t kFiles = 100000;
    constexpr size_t kGroups = 10000;
    std::mt19937 rng(7);
    SearchResult r;
    r.files.resize(kFiles);
    for (size_t i = 0; i < kFiles; ++i) {
        ResultFile& f = r.files[i];
        f.path = "/photos/folder" + std::to_string(i % 97) + "/IMG_" + std::to_string(rng() % 100000) + ".jpg";
        f.size = 50000 + rng() % 5000000;
        f.width = int32_t(640 + rng() % 4000);
        f.height = int32_t(480 + rng() % 3000);
    }
    // Group sizes 2 to 18, ten on average, members spread over the files.
    std::vector<size_t> order(kFiles);
    for (size_t i = 0; i < kFiles; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    size_t next = 0;
    for (size_t g = 0; g < kGroups && next < kFiles; ++g) {
        const size_t n = g + 1 == kGroups ? kFiles - next : std::min<size_t>(2 + rng() % 17, kFiles - next);
        std::vector<GroupMember> group;
        for (size_t k = 0; k < n; ++k)
            group.push_back({order[next++], k == 0 ? 100.0f : float(60 + rng() % 400 / 10.0)});
        r.groups.push_back(std::move(group));
    }
    return r;
}

void BM_BuildDisplayRows(benchmark::State& s) {
    static const SearchResult result = largeResult();
    ResultViewState state(result.files.size());
    const SortMode mode = SortMode(s.range(0));
    const bool reverse = s.range(1) != 0;
    for (auto _ : s) {
        DisplayRows rows = BuildDisplayRows(result, state, mode, reverse);
        benchmark::DoNotOptimize(rows.files.data());
    }
    s.SetLabel("100000 files, 10000 groups");
}
BENCHMARK(BM_BuildDisplayRows)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0}})
    ->Args({5, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imagotwin

BENCHMARK_MAIN();
