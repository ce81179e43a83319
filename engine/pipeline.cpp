/*
 * Runs a whole search. It picks the method, discovers the files, analyses them in parallel, then
 * collects the images and their features. It then either groups by exact digest or compares and
 * groups by similarity. Each stage reports progress through the sink. Cancellation is checked
 * after analysis and after comparison, and the partial result is returned marked cancelled.
 */
#include "engine/pipeline.h"

#include <memory>

#include "engine/analysis.h"
#include "engine/cache_tag.h"
#include "engine/comparison.h"
#include "engine/discovery.h"
#include "engine/exact.h"
#include "engine/grouping.h"
#include "engine/parallel.h"
#include "methods/algorithm.h"

namespace imagotwin {

SearchResult runSearch(const SearchRequest& request, const ProgressSink& sink,
                       const std::atomic<bool>& cancel) {
    // The default overload uses all hardware threads.
    return runSearch(request, sink, cancel, hardwareThreads());
}

SearchResult runSearch(const SearchRequest& request, const ProgressSink& sink,
                       const std::atomic<bool>& cancel, unsigned workers) {
    SearchResult result;
    // Exact mode creates no Algorithm, so method stays null and later calls receive a null
    // method.get().
    const bool exact = request.algo == "exact";
    std::unique_ptr<Algorithm> method;
    if (!exact) {
        method = createAlgorithm(request.algo, HashParams{request.hashSize, request.variants});
        if (!method) {
            result.error = "Unknown algorithm: " + request.algo;
            return result;
        }
    }
    result.algorithm = exact ? "Exakt (SHA-256)" : std::string(method->name());
    result.threshold =
        effectiveThreshold(exact, request.threshold, method ? method->defaultThreshold() : 100.0f);
    if (workers < 1) workers = 1;

    reportProgress(sink, kPhaseDiscover, 0, 0);
    const std::vector<std::filesystem::path> paths = discoverFiles(request);
    result.filesFound = paths.size();

    std::vector<ImageRecord> records = analyseFiles(
        paths, AnalysisSetup{method.get(), methodTag(request), request.cachePath}, workers, sink, cancel);
    // A search cancelled during analysis returns with filesFound set and no groups.
    if (cancel.load()) {
        result.cancelled = true;
        return result;
    }
    const std::vector<FeatureBytes> features =
        collectImages(paths, std::move(records), method.get(), request.includeFlat, result);

    // In exact mode the features are the digests, so equal feature bytes mean equal file contents.
    if (exact) {
        reportProgress(sink, kPhaseGroup, 0, features.size());
        result.groups = groupByDigest(features);
        return result;
    }

    // The filter reads result.files, so it is built only after collectImages has run.
    const PropertyFilter filter(request, result.files);
    const Comparison comparison =
        compareImages(*method, features, result.threshold, filter, workers, sink, cancel);
    result.indexUsed = comparison.indexUsed;
    if (cancel.load()) {
        result.cancelled = true;
        return result;
    }
    // Groups are formed only from a comparison that was not cancelled.
    result.groups = formGroups(comparison.neighbours);
    return result;
}

}  // namespace imagotwin
