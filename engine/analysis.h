// The first two steps of a search after discovery: analysis turns each file
// into a record (size, time, dimensions and features, from the feature cache
// or from the file), collection keeps the records the comparison can use.
//
//   std::vector<ImageRecord> records =
//       analyseFiles(paths, AnalysisSetup{method.get(), methodTag(request), request.cachePath},
//                    workers, sink, cancel);
//   if (cancel.load()) return;  // the cache file already holds the new features
//   std::vector<FeatureBytes> features =
//       collectImages(paths, std::move(records), method.get(), request.includeFlat, result);
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/pipeline.h"
#include "engine/search_types.h"
#include "methods/algorithm.h"

namespace imagotwin {

struct AnalysisSetup {
    const Algorithm* method = nullptr;  // null in exact mode: features are SHA-256 digests
    std::string tag;                    // the request's cache tag (methodTag)
    std::filesystem::path cachePath;    // empty: no feature cache
};

// One record per path, in the same order, analysed by `workers` threads with
// one kPhaseAnalyse report per file. The feature cache is loaded first and
// saved with the new features at the end, also when the search was cancelled
// (records of files never reached stay unanalysed). A file that cannot be
// read, is too large or throws while being analysed is left unanalysed.
std::vector<ImageRecord> analyseFiles(const std::vector<std::filesystem::path>& paths,
                                      const AnalysisSetup& setup, unsigned workers,
                                      const ProgressSink& sink, const std::atomic<bool>& cancel);

// Moves the usable records into result.files (discovery order) and returns
// their features in the same order. Counts into result: unanalysed files as
// unreadable, single-colour images (by the method's test; never in exact mode)
// as skipped unless includeFlat, and the kept records that came from the cache.
std::vector<FeatureBytes> collectImages(const std::vector<std::filesystem::path>& paths,
                                        std::vector<ImageRecord> records, const Algorithm* method,
                                        bool includeFlat, SearchResult& result);

}  // namespace imagotwin
