// runSearch: one whole search from a request to a result, on the calling
// thread with worker threads for the heavy phases. The front end knows the
// engine only through the request, a progress sink, a cancel flag and the
// result.
//
//   std::atomic<bool> cancel{false};
//   SearchResult r = runSearch(request, [](const char* phase, uint64_t done, uint64_t total) {
//       /* store in atomics; the window samples them on a timer */ }, cancel);
//   if (!r.error.empty()) show(r.error);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/search_types.h"

namespace imagotwin {

// Called from the search thread and from every worker, concurrently. phase is
// a static string, one of the phase keys below.
using ProgressSink = std::function<void(const char* phase, uint64_t done, uint64_t total)>;

inline constexpr const char* kPhaseDiscover = "Suche Dateien";  // (0, 0) before discovery
inline constexpr const char* kPhaseAnalyse = "Analysiere";      // per analysed file: (done, files found)
inline constexpr const char* kPhaseIndex = "Index";             // (0, N) before the multi-index is built
inline constexpr const char* kPhaseCompare = "Vergleiche";      // per compared image: (done, N)
inline constexpr const char* kPhaseGroup = "Gruppiere";         // (0, N) before exact grouping

// Calls the sink when there is one; tests pass none.
inline void reportProgress(const ProgressSink& sink, const char* phase, uint64_t done, uint64_t total) {
    if (sink) sink(phase, done, total);
}

// Images are decoded to at most this many pixels on their longer side.
inline constexpr int32_t kDecodeMaxSide = 512;
// Memory that the decodes of all workers may hold at once; a worker whose
// decode does not fit waits for the others, and an image that needs more on
// its own counts as unreadable.
inline constexpr int64_t kDecodeBudgetBytes = int64_t(1) << 30;
// A file larger than this is not read for decoding and counts as unreadable,
// so that one huge file cannot exhaust memory on every worker at once.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t(1) << 30;
// Exact mode reads files up to this size whole; larger ones are hashed in
// chunks and their header is probed on the first kExactHeaderBytes bytes.
inline constexpr uint64_t kMaxWholeHashBytes = uint64_t(64) << 20;
inline constexpr size_t kExactHeaderBytes = size_t(4) << 20;

// Runs a search with one worker per hardware thread. An unknown method key
// gives a result whose only content is error "Unknown algorithm: <key>".
// Unreadable files are counted, never fatal. The cancel flag is honoured
// before every work item, after the analysis phase (the feature cache is
// still saved first) and after the comparison phase.
SearchResult runSearch(const SearchRequest& request, const ProgressSink& sink,
                       const std::atomic<bool>& cancel);

// The same with a given number of workers (1: everything on the calling
// thread, in index order).
SearchResult runSearch(const SearchRequest& request, const ProgressSink& sink,
                       const std::atomic<bool>& cancel, unsigned workers);

}  // namespace imagotwin
