/*
 * Turns each discovered file into an ImageRecord on worker threads, then filters the records for
 * comparison. analyseFiles loads the feature cache, then shares one Analysis among the workers.
 * Each worker runs analyseFile on its own index, writing only records[i]. The cache is read during
 * that run and written only after all workers end. collectImages then moves the usable features
 * out, keeping result.files and the returned vector index-aligned.
 */
#include "engine/analysis.h"

#include "cache/feature_cache.h"
#include "engine/cache_tag.h"
#include "engine/exact.h"
#include "engine/file_system.h"
#include "engine/parallel.h"
#include "imaging/decode.h"

namespace imagotwin {

namespace {

// What every worker of one analysis shares.
struct Analysis {
    const std::vector<std::filesystem::path>& paths;
    std::vector<ImageRecord>& records;
    const Algorithm* method;  // null in exact mode
    const FeatureCache* cache;  // null when the cache is off
    const std::string& tag;
    const std::atomic<bool>& cancel;
    DecodeBudget& budget;  // shared by all workers' decodes
};

// Each return before analysed is set leaves the record unanalysed, so collectImages counts it as
// unreadable.
void analyseFile(const Analysis& job, uint64_t i) {
    ImageRecord& r = job.records[i];
    const std::filesystem::path& p = job.paths[i];
    uint64_t size = 0;
    int64_t mtime = 0;
    if (!fileSizeAndTime(p, size, mtime)) {
        // This size marks a file whose size and time could not be read.
        r.size = ~uint64_t(0);
        return;
    }
    r.size = size;
    r.mtime = mtime;

    if (job.cache) {
        // Only the const lookup runs during the parallel phase, so all workers can share the
        // loaded cache without writes.
        if (const CacheEntry* e = job.cache->lookup(cacheKey(job.tag, p), size, mtime)) {
            r.features = e->features;
            r.width = e->width;
            r.height = e->height;
            r.analysed = true;
            r.fromCache = true;
            return;
        }
    }

    // In exact mode the features are the SHA-256 digest bytes. Files above kMaxWholeHashBytes go
    // through analyseExactFile instead of being read whole.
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

    // An oversized file is rejected before any byte is read.
    if (size > kMaxImageFileBytes) return;
    GreyImage image;
    {
        // The file bytes live only in this block, so the buffer is freed before extraction runs on
        // the decoded image.
        std::vector<uint8_t> bytes;
        if (!readFileBytes(p, bytes)) return;
        // The method resamples to its own input size, so the decoder may stop
        // at the first size that covers it.
        const DecodeOptions options{job.method->decodeSide(), &job.cancel, &job.budget};
        if (!decodeGrey(bytes, kDecodeMaxSide, image, options)) return;
    }
    if (image.width <= 0 || image.height <= 0) return;
    r.width = image.effectiveSourceWidth();
    r.height = image.effectiveSourceHeight();
    r.features = job.method->extract(image);
    r.analysed = true;
}

// The new features go back into the cache file; entries that came from it
// are there already.
void saveNewFeatures(FeatureCache& cache, const AnalysisSetup& setup,
                     const std::vector<std::filesystem::path>& paths,
                     const std::vector<ImageRecord>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        const ImageRecord& r = records[i];
        // Cache hits are skipped because they are already stored, and unanalysed files are skipped
        // because they have no features.
        if (!r.analysed || r.fromCache) continue;
        cache.insert(cacheKey(setup.tag, paths[i]), CacheEntry{r.size, r.mtime, r.width, r.height, r.features});
    }
    cache.prune();
    cache.save(setup.cachePath);
}

}  // namespace

std::vector<ImageRecord> analyseFiles(const std::vector<std::filesystem::path>& paths,
                                      const AnalysisSetup& setup, unsigned workers,
                                      const ProgressSink& sink, const std::atomic<bool>& cancel) {
    // An empty cachePath means no load, a null cache pointer for the workers and no save.
    const bool cacheOn = !setup.cachePath.empty();
    std::vector<ImageRecord> records(paths.size());
    FeatureCache cache;
    if (cacheOn) cache.load(setup.cachePath);
    // One budget for every worker, so concurrent decodes draw on the same total.
    DecodeBudget budget(kDecodeBudgetBytes);
    const Analysis job{paths, records, setup.method, cacheOn ? &cache : nullptr, setup.tag, cancel, budget};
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
        // fetch_add(1) + 1 gives each report a distinct count from 1 to N, whatever order the
        // files finish in, and failed files are counted too.
        reportProgress(sink, kPhaseAnalyse, analysed.fetch_add(1) + 1, paths.size());
    });
    // Saved whether or not the search was cancelled, so that a cancelled
    // search keeps its work.
    if (cacheOn) saveNewFeatures(cache, setup, paths, records);
    return records;
}

std::vector<FeatureBytes> collectImages(const std::vector<std::filesystem::path>& paths,
                                        std::vector<ImageRecord> records, const Algorithm* method,
                                        bool includeFlat, SearchResult& result) {
    std::vector<FeatureBytes> features;
    for (size_t i = 0; i < records.size(); ++i) {
        ImageRecord& r = records[i];
        if (!r.analysed) {
            ++result.unreadable;
            continue;
        }
        // Flatness is tested only with a method, so exact mode never skips a file; a file already
        // counted as unreadable is never also counted as skipped.
        if (!includeFlat && method && method->isFlat(r.features)) {
            ++result.singleColourSkipped;
            continue;
        }
        if (r.fromCache) ++result.fromCache;
        result.files.push_back(ResultFile{paths[i], r.size, r.mtime, r.width, r.height});
        // The records were taken by value, so their features can be moved rather than copied.
        features.push_back(std::move(r.features));
    }
    return features;
}

}  // namespace imagotwin
