/*
 * Finds each image's later matches. The radius and useMultiIndex choose between a multi-index
 * built once and pairwise tests against precomputed signatures. Each worker fills only
 * neighbours[a] for its own image a.
 */
#include "engine/comparison.h"

#include "engine/parallel.h"

namespace imagotwin {

Comparison compareImages(const Algorithm& method, const std::vector<FeatureBytes>& features,
                         float threshold, const PropertyFilter& filter, unsigned workers,
                         const ProgressSink& sink, const std::atomic<bool>& cancel) {
    const uint64_t n = features.size();
    const uint64_t bits = method.bitCount();
    const int64_t radius = distanceRadius(threshold, bits);
    Comparison c;
    c.neighbours.resize(n);
    c.indexUsed = useMultiIndex(bits, radius, n);
    std::atomic<uint64_t> compared{0};
    if (c.indexUsed) {
        reportProgress(sink, kPhaseIndex, 0, n);
        const MultiIndex index(bits, radius, features);
        const IndexedComparison job{index, features, bits, threshold, filter};
        parallelFor(n, workers, cancel, [&](uint64_t a) {
            // Each thread keeps one scratch query and reuses it for every image it handles.
            thread_local MultiIndex::Query scratch;
            compareOneIndexed(uint32_t(a), job, c.neighbours[a], scratch);
            reportProgress(sink, kPhaseCompare, compared.fetch_add(1) + 1, n);
        });
    } else {
        // The signatures are made once, before the workers start, and all of them read it.
        const std::vector<FeatureBytes> signatures = makeSignatures(method, features);
        const PairwiseComparison job{method, features, signatures, threshold, filter};
        parallelFor(n, workers, cancel, [&](uint64_t a) {
            compareOnePairwise(uint32_t(a), job, c.neighbours[a]);
            reportProgress(sink, kPhaseCompare, compared.fetch_add(1) + 1, n);
        });
    }
    return c;
}

}  // namespace imagotwin
