#include "engine/pipeline.h"

#include <memory>

#include "cache/feature_cache.h"
#include "engine/cache_tag.h"
#include "engine/discovery.h"
#include "engine/exact.h"
#include "engine/file_system.h"
#include "engine/grouping.h"
#include "engine/parallel.h"
#include "imaging/decode.h"
#include "methods/algorithm.h"

namespace imagotwin {

namespace {

void report(const ProgressSink& sink, const char* phase, uint64_t done, uint64_t total) {
    if (sink) sink(phase, done, total);
}

struct Analysis {
    const std::vector<std::filesystem::path>& paths;
    std::vector<ImageRecord>& records;
    const Algorithm* method;  // null in exact mode
    const FeatureCache* cache;  // null when the cache is off
    const std::string& tag;
};

void analyseFile(const Analysis& job, uint64_t i) {
    ImageRecord& r = job.records[i];
    const std::filesystem::path& p = job.paths[i];
    uint64_t size = 0;
    int64_t mtime = 0;
    if (!fileSizeAndTime(p, size, mtime)) {
        r.size = ~uint64_t(0);
        return;
    }
    r.size = size;
    r.mtime = mtime;

    if (job.cache) {
        if (const CacheEntry* e = job.cache->lookup(cacheKey(job.tag, p), size, mtime)) {
            r.features = e->features;
            r.width = e->width;
            r.height = e->height;
            r.analysed = true;
            r.fromCache = true;
            return;
        }
    }

    if (!job.method) {
        Sha256Digest digest;
        if (size > kMaxWholeHashBytes) {
            if (!analyseExactFile(p, kExactHeaderBytes, r.width, r.height, digest)) return;
        } else {
            std::vector<uint8_t> bytes;
            if (!readFileBytes(p, bytes)) return;
            analyseExactBytes(bytes, r.width, r.height, digest);
        }
        r.features.assign(digest.begin(), digest.end());
        r.analysed = true;
        return;
    }

    if (size > kMaxImageFileBytes) return;
    GreyImage image;
    {
        std::vector<uint8_t> bytes;
        if (!readFileBytes(p, bytes)) return;
        if (!decodeGrey(bytes, kDecodeMaxSide, image)) return;
    }
    if (image.width <= 0 || image.height <= 0) return;
    r.width = image.effectiveSourceWidth();
    r.height = image.effectiveSourceHeight();
    r.features = job.method->extract(image);
    r.analysed = true;
}

}  // namespace

SearchResult runSearch(const SearchRequest& request, const ProgressSink& sink,
                       const std::atomic<bool>& cancel) {
    return runSearch(request, sink, cancel, hardwareThreads());
}

SearchResult runSearch(const SearchRequest& request, const ProgressSink& sink,
                       const std::atomic<bool>& cancel, unsigned workers) {
    SearchResult result;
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
    const float threshold =
        effectiveThreshold(exact, request.threshold, method ? method->defaultThreshold() : 100.0f);
    result.threshold = threshold;
    if (workers < 1) workers = 1;

    report(sink, kPhaseDiscover, 0, 0);
    const std::vector<std::filesystem::path> paths = discoverFiles(request);
    result.filesFound = paths.size();

    // Analysis.
    const std::string tag = methodTag(request);
    const bool cacheOn = !request.cachePath.empty();
    std::vector<ImageRecord> records(paths.size());
    {
        FeatureCache cache;
        if (cacheOn) cache.load(request.cachePath);
        const Analysis job{paths, records, method.get(), cacheOn ? &cache : nullptr, tag};
        std::atomic<uint64_t> analysed{0};
        parallelFor(paths.size(), workers, cancel, [&](uint64_t i) {
            try {
                analyseFile(job, i);
            } catch (...) {
                // Out of memory on one pathological file: that file is unreadable.
                records[i].analysed = false;
                records[i].features.clear();
                records[i].features.shrink_to_fit();
            }
            report(sink, kPhaseAnalyse, analysed.fetch_add(1) + 1, paths.size());
        });

        // Saved before the cancel test so that a cancelled search keeps its work.
        if (cacheOn) {
            for (size_t i = 0; i < records.size(); ++i) {
                const ImageRecord& r = records[i];
                if (!r.analysed || r.fromCache) continue;
                cache.insert(cacheKey(tag, paths[i]), CacheEntry{r.size, r.mtime, r.width, r.height, r.features});
            }
            cache.prune();
            cache.save(request.cachePath);
        }
    }
    if (cancel.load()) {
        result.cancelled = true;
        return result;
    }

    // Collect.
    std::vector<std::vector<uint8_t>> features;
    for (size_t i = 0; i < records.size(); ++i) {
        ImageRecord& r = records[i];
        if (!r.analysed) {
            ++result.unreadable;
            continue;
        }
        if (!request.includeFlat && method && method->isFlat(r.features)) {
            ++result.singleColourSkipped;
            continue;
        }
        if (r.fromCache) ++result.fromCache;
        result.files.push_back(ResultFile{paths[i], r.size, r.mtime, r.width, r.height});
        features.push_back(std::move(r.features));
    }
    records = {};
    const uint64_t n = result.files.size();

    if (exact) {
        report(sink, kPhaseGroup, 0, n);
        result.groups = groupByDigest(features);
        return result;
    }

    // Compare.
    const uint64_t bits = method->bitCount();
    const int64_t radius = distanceRadius(threshold, bits);
    const PropertyFilter filter(request, result.files);
    std::vector<NeighbourList> neighbours(n);
    std::atomic<uint64_t> compared{0};
    result.indexUsed = useMultiIndex(bits, radius, n);
    if (result.indexUsed) {
        report(sink, kPhaseIndex, 0, n);
        const MultiIndex index(bits, radius, features);
        const IndexedComparison job{index, features, bits, threshold, filter};
        parallelFor(n, workers, cancel, [&](uint64_t a) {
            thread_local MultiIndex::Query scratch;
            compareOneIndexed(uint32_t(a), job, neighbours[a], scratch);
            report(sink, kPhaseCompare, compared.fetch_add(1) + 1, n);
        });
    } else {
        const std::vector<FeatureBytes> signatures = makeSignatures(*method, features);
        const PairwiseComparison job{*method, features, signatures, threshold, filter};
        parallelFor(n, workers, cancel, [&](uint64_t a) {
            compareOnePairwise(uint32_t(a), job, neighbours[a]);
            report(sink, kPhaseCompare, compared.fetch_add(1) + 1, n);
        });
    }
    if (cancel.load()) {
        result.cancelled = true;
        return result;
    }
    result.groups = formGroups(neighbours);
    return result;
}

}  // namespace imagotwin
