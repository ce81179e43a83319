// The comparison step of a similar-mode search: every collected image against
// every later one, through the multi-index for large bit-hash searches and
// pairwise otherwise, on worker threads. formGroups (grouping.h) turns the
// neighbour lists into groups.
//
//   const PropertyFilter filter(request, result.files);
//   Comparison c = compareImages(*method, features, threshold, filter, workers, sink, cancel);
//   if (!cancel.load()) result.groups = formGroups(c.neighbours);
#pragma once

#include <atomic>
#include <vector>

#include "engine/grouping.h"
#include "engine/pipeline.h"
#include "methods/algorithm.h"

namespace imagotwin {

struct Comparison {
    std::vector<NeighbourList> neighbours;  // one per image: its later matches
    bool indexUsed = false;                 // the multi-index chose the candidates
};

// Reports kPhaseIndex (0, N) before building the multi-index when it is used,
// then one kPhaseCompare per image. A set cancel flag stops before the next
// image; the neighbour lists are then incomplete.
Comparison compareImages(const Algorithm& method, const std::vector<FeatureBytes>& features,
                         float threshold, const PropertyFilter& filter, unsigned workers,
                         const ProgressSink& sink, const std::atomic<bool>& cancel);

}  // namespace imagotwin
