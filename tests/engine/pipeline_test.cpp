/*
 * Runs runSearch end to end on temporary folders of generated pictures and checks its counts,
 * groups, cache files and progress stream. Each test builds a SearchRequest, usually from
 * similarRequest, and passes it to search. search records every progress call under a lock and
 * lets a test raise the cancel flag from inside a call. expectInvariants holds the rules every
 * completed result must keep, and groupNames turns groups into file names so that expectations
 * read as plain lists. writeMixedFolder gives seven files with known outcomes: one group, four
 * analysed pictures, two unreadable files and one single-colour picture.
 */
#include "engine/pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "cache/feature_cache.h"
#include "common/path_text.h"
#include "common/temp_folder.h"
#include "common/test_images.h"
#include "engine/cache_tag.h"
#include "engine/file_system.h"
#include "engine/sha256.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;
using testing::blobs;
using testing::flat;
using testing::Picture;
using testing::pngHeaderOnly;
using testing::readBytes;
using testing::TempFolder;
using testing::touched;
using testing::writeBmp;
using testing::writeBytes;
using testing::writeImageFile;

// One progress call as received: the phase string plus the done and total counters passed with it.
struct Event {
    std::string phase;
    uint64_t done, total;
};

// The result of one search together with every progress call it made, in arrival order.
struct Outcome {
    SearchResult result;
    std::vector<Event> events;
};

// Runs a search, recording every progress call; onEvent may set the cancel flag.
Outcome search(const SearchRequest& request, unsigned workers = 2,
           std::function<void(const Event&, std::atomic<bool>&)> onEvent = {}) {
    Outcome run;
    // Progress may arrive from several worker threads, so appending an event and calling onEvent
    // both happen under this lock, and onEvent never runs twice at once.
    std::mutex m;
    // The cancel flag is shared with runSearch for the whole run; the cancel tests show the search
    // stops once onEvent sets it.
    std::atomic<bool> cancel{false};
    run.result = runSearch(
        request,
        [&](const char* phase, uint64_t done, uint64_t total) {
            const Event e{phase, done, total};
            std::lock_guard<std::mutex> lock(m);
            run.events.push_back(e);
            if (onEvent) onEvent(e, cancel);
        },
        cancel, workers);
    return run;
}

// Maps each group to its members' file names, looked up through each member's index into r.files,
// keeping the order of groups and of members.
std::vector<std::vector<std::string>> groupNames(const SearchResult& r) {
    std::vector<std::vector<std::string>> out;
    for (const auto& g : r.groups) {
        auto& names = out.emplace_back();
        for (const auto& m : g) names.push_back(r.files[m.index].path.filename().string());
    }
    return out;
}

void expectInvariants(const SearchResult& r) {
    ASSERT_TRUE(r.error.empty());
    ASSERT_FALSE(r.cancelled);
    // Every found file is either kept in files or counted as unreadable or skipped as
    // single-colour; for the mixed folder that is 7 = 4 + 2 + 1.
    EXPECT_EQ(r.filesFound, r.files.size() + r.unreadable + r.singleColourSkipped);
    std::set<uint64_t> seen;
    for (const auto& g : r.groups) {
        // A group needs at least two members, and its first member must carry exactly 100.
        ASSERT_GE(g.size(), 2u);
        EXPECT_EQ(g[0].similarity, 100.0f);
        for (size_t i = 0; i < g.size(); ++i) {
            EXPECT_LT(g[i].index, r.files.size());
            // set::insert reports false for an index already seen, which flags a file placed in
            // two groups.
            EXPECT_TRUE(seen.insert(g[i].index).second) << "index " << g[i].index << " in two groups";
            if (i > 0) {
                // Indices strictly ascend within a group, so the first member always has the
                // lowest index.
                EXPECT_LT(g[i - 1].index, g[i].index);
            }
            // Every member, the first included, must reach the threshold the result reports, which
            // is the effective one (exact mode reports 100).
            EXPECT_GE(g[i].similarity, r.threshold);
        }
    }
}

// The request used by the similar-image tests: one folder, dHash and a 90 percent threshold, with
// every other option left at its default.
SearchRequest similarRequest(const fs::path& folder) {
    SearchRequest r;
    r.folders = {folder};
    r.algo = "dhash";
    r.threshold = 90.f;
    return r;
}

// a, a near copy b, two unrelated pictures, a single-colour picture, a file
// that is not an image and an empty file.
void writeMixedFolder(const TempFolder& dir) {
    const Picture a = blobs(64, 48, 1);
    writeBmp(dir / "a.bmp", a);
    // b is a with six pixels altered (seed 9), so a and b form the only pair expected to group.
    writeBmp(dir / "b.bmp", touched(a, 6, 9));
    writeBmp(dir / "c.bmp", blobs(64, 48, 2));
    writeBmp(dir / "d.bmp", blobs(48, 64, 3));
    writeBmp(dir / "flat.bmp", flat(32, 32, 128));
    // Neither this file nor the empty one decodes, so in similar mode both count as unreadable.
    writeBytes(dir / "broken.jpg", "this is not a picture");
    writeBytes(dir / "empty.png", "");
}

TEST(Search, UnknownMethodKeyIsAnErrorResult) {
    TempFolder dir;
    writeMixedFolder(dir);
    // Keys are matched exactly: a different case, a trailing space and an empty key are all
    // rejected before any file is searched, so no counter moves and no progress call is made.
    for (const char* key : {"Hash", "DHASH", "dhash ", ""}) {
        SearchRequest r = similarRequest(dir.path());
        r.algo = key;
        const Outcome run = search(r);
        EXPECT_EQ(run.result.error, std::string("Unknown algorithm: ") + key);
        EXPECT_TRUE(run.result.files.empty());
        EXPECT_TRUE(run.result.groups.empty());
        EXPECT_EQ(run.result.filesFound + run.result.unreadable + run.result.fromCache +
                      run.result.singleColourSkipped,
                  0u);
        EXPECT_FALSE(run.result.cancelled);
        EXPECT_TRUE(run.events.empty()) << key;
    }
}

// With no folders each algorithm still reports its own threshold, and exact mode also passes
// through its grouping phase with nothing to group.
TEST(Search, NoFoldersGivesAnEmptyResult) {
    const struct {
        const char* algo;
        std::vector<std::string> phases;
        float threshold;
    } cases[] = {
        {"hash", {"Suche Dateien"}, 90.f},
        {"mse", {"Suche Dateien"}, 97.f},
        {"exact", {"Suche Dateien", "Gruppiere"}, 100.f},
    };
    for (const auto& c : cases) {
        SearchRequest r;
        r.algo = c.algo;
        const Outcome run = search(r);
        expectInvariants(run.result);
        EXPECT_EQ(run.result.filesFound, 0u);
        EXPECT_TRUE(run.result.files.empty());
        // The request sets no threshold, so the reported one comes from the algorithm: 90 for
        // hash, 97 for mse and 100 for exact.
        EXPECT_EQ(run.result.threshold, c.threshold) << c.algo;
        std::vector<std::string> phases;
        for (const auto& e : run.events) phases.push_back(e.phase);
        EXPECT_EQ(phases, c.phases) << c.algo;
    }
}

TEST(Search, SimilarModeGroupsNearCopiesAndCountsTheRest) {
    TempFolder dir;
    writeMixedFolder(dir);
    SearchRequest r = similarRequest(dir.path());
    Outcome run = search(r);
    expectInvariants(run.result);
    EXPECT_EQ(run.result.algorithm, "dHash (Difference Hash)");
    // Seven files are found: a, b, c and d are kept, broken.jpg and empty.png are unreadable, and
    // flat.bmp is skipped as single-colour.
    EXPECT_EQ(run.result.filesFound, 7u);
    EXPECT_EQ(run.result.unreadable, 2u);
    EXPECT_EQ(run.result.singleColourSkipped, 1u);
    EXPECT_EQ(groupNames(run.result), (std::vector<std::vector<std::string>>{{"a.bmp", "b.bmp"}}));
    // Kept files are in path order a, b, c, d, so d.bmp comes last and keeps its portrait size of
    // 48 x 64.
    ASSERT_EQ(run.result.files.size(), 4u);
    EXPECT_EQ(run.result.files[3].path, dir / "d.bmp");
    EXPECT_EQ(run.result.files[3].width, 48);
    EXPECT_EQ(run.result.files[3].height, 64);
    EXPECT_EQ(run.result.files[3].size, fs::file_size(dir / "d.bmp"));
    // Four files do not use the index; the 20,000-file test below shows a case where it is used.
    EXPECT_FALSE(run.result.indexUsed);

    // includeFlat keeps flat.bmp as a fifth file and brings the skip count down to zero.
    r.includeFlat = true;
    run = search(r);
    expectInvariants(run.result);
    EXPECT_EQ(run.result.files.size(), 5u);
    EXPECT_EQ(run.result.singleColourSkipped, 0u);
}

TEST(Search, RequestOptionsReachTheComparison) {
    TempFolder dir;
    const Picture a = blobs(64, 48, 21);
    writeBmp(dir / "a.bmp", a);
    const Picture big = testing::fromFunction(  // a at twice the size
        128, 96, [&](int x, int y, uint8_t* px) { std::memcpy(px, a.at(x / 2, y / 2), 4); });
    writeBmp(dir / "b-large.bmp", big);
    const Picture turned = testing::fromFunction(  // a rotated by 90 degrees clockwise
        48, 64, [&](int x, int y, uint8_t* px) { std::memcpy(px, a.at(y, 47 - x), 4); });
    writeBmp(dir / "c-turned.bmp", turned);

    // sameDims splits the pair because b-large is twice the size of a. sameOri keeps a and
    // b-large, which are both landscape. Four variants let the portrait c-turned match a, and
    // adding sameOri excludes it again.
    const struct {
        const char* name;
        std::function<void(SearchRequest&)> set;
        std::vector<std::vector<std::string>> groups;
    } cases[] = {
        {"defaults", [](SearchRequest&) {}, {{"a.bmp", "b-large.bmp"}}},
        {"same size", [](SearchRequest& r) { r.sameDims = true; }, {}},
        {"same orientation", [](SearchRequest& r) { r.sameOri = true; }, {{"a.bmp", "b-large.bmp"}}},
        {"rotations", [](SearchRequest& r) { r.variants = 4; }, {{"a.bmp", "b-large.bmp", "c-turned.bmp"}}},
        {"rotations, same orientation", [](SearchRequest& r) { r.variants = 4, r.sameOri = true; },
         {{"a.bmp", "b-large.bmp"}}},
    };
    for (const auto& c : cases) {
        SearchRequest r = similarRequest(dir.path());
        c.set(r);
        const Outcome run = search(r);
        expectInvariants(run.result);
        EXPECT_EQ(groupNames(run.result), c.groups) << c.name;
    }
}

// Exact mode groups files with equal bytes, whatever their content, so empty and non-image files
// pair up too, while retagged.bmp stays alone.
TEST(Search, ExactModeGroupsEqualBytesInDigestOrder) {
    TempFolder dir;
    const testing::Bytes bmp = testing::encodeBmp(blobs(40, 30, 5));
    const std::string picture(bmp.begin(), bmp.end());
    std::string retagged = picture;
    retagged[6] = 1;  // a reserved header byte: same picture, other bytes
    writeBytes(dir / "one" / "x.bmp", picture);
    writeBytes(dir / "two" / "copy of x.bmp", picture);
    writeBytes(dir / "retagged.bmp", retagged);
    writeBytes(dir / "e1.png", "");
    writeBytes(dir / "e2.jpg", "");
    writeBytes(dir / "junk1.gif", "not a picture at all");
    writeBytes(dir / "junk2.tga", "not a picture at all");

    SearchRequest r;
    r.folders = {dir.path()};
    // Recursion is needed to reach the one and two subfolders, where the two byte-equal copies
    // live.
    r.recursive = true;
    r.algo = "exact";
    r.threshold = 50.f;
    r.sameName = true;  // property filters do not apply to exact mode
    const Outcome run = search(r);
    expectInvariants(run.result);
    EXPECT_EQ(run.result.algorithm, "Exakt (SHA-256)");
    EXPECT_EQ(run.result.threshold, 100.f);
    // All seven files enter exact mode, the empty and junk ones included, so none of them counts
    // as unreadable.
    EXPECT_EQ(run.result.files.size(), 7u);
    EXPECT_FALSE(run.result.indexUsed);
    ASSERT_FALSE(run.events.empty());
    // The last progress call is grouping over all seven files.
    EXPECT_EQ(run.events.back().phase, "Gruppiere");
    EXPECT_EQ(run.events.back().total, 7u);

    // Expected groups, ordered by their digest.
    std::vector<std::pair<Sha256Digest, std::vector<std::string>>> expected = {
        {sha256(picture.data(), picture.size()), {"x.bmp", "copy of x.bmp"}},
        {sha256("", 0), {"e1.png", "e2.jpg"}},
        {sha256("not a picture at all", 20), {"junk1.gif", "junk2.tga"}},
    };
    // Pairs sort by digest first, which gives the order the groups must come out in.
    std::sort(expected.begin(), expected.end());
    std::vector<std::vector<std::string>> names;
    for (const auto& e : expected) names.push_back(e.second);
    EXPECT_EQ(groupNames(run.result), names);
    for (const auto& g : run.result.groups)
        for (const auto& m : g) EXPECT_EQ(m.similarity, 100.f);

    for (const auto& f : run.result.files) {
        const std::string name = f.path.filename().string();
        const bool bmp = f.path.extension() == ".bmp";
        // Only the BMPs report a size; the empty and junk files keep 0 x 0.
        EXPECT_EQ(f.width, bmp ? 40 : 0) << name;
        EXPECT_EQ(f.height, bmp ? 30 : 0) << name;
    }
}

TEST(Search, OversizedFilesAreBoundedNotFatal) {
    TempFolder dir;
    // Sparse files: nothing is written to disk.
    std::ofstream(dir / "huge.jpg").close();
    // kMaxImageFileBytes bounds what similar mode will read; kMaxWholeHashBytes is the point past
    // which exact mode hashes a file in chunks.
    fs::resize_file(dir / "huge.jpg", kMaxImageFileBytes + 1);
    std::ofstream(dir / "big1.jpg").close();
    fs::resize_file(dir / "big1.jpg", kMaxWholeHashBytes + 1);
    std::ofstream(dir / "big2.jpg").close();
    fs::resize_file(dir / "big2.jpg", kMaxWholeHashBytes + 1);

    SearchRequest r = similarRequest(dir.path());
    // huge.jpg is ignored here, so only the two zero-filled files under the image bound are tried.
    r.ignore = {dir / "huge.jpg"};
    Outcome run = search(r);
    expectInvariants(run.result);
    EXPECT_EQ(run.result.unreadable, 2u);  // zero bytes decode to nothing

    // Now only huge.jpg is searched, which lies past the image-file bound.
    r.ignore = {dir / "big1.jpg", dir / "big2.jpg"};
    run = search(r);
    expectInvariants(run.result);
    EXPECT_EQ(run.result.unreadable, 1u);  // over the size bound: never read

    // Exact mode hashes a file over the whole-read bound in chunks.
    r.algo = "exact";
    r.ignore = {dir / "huge.jpg"};
    run = search(r);
    expectInvariants(run.result);
    // big1 and big2 hold the same zero bytes, so they make the single group.
    ASSERT_EQ(run.result.groups.size(), 1u);
    ASSERT_EQ(run.result.files.size(), 2u);
    // files[0] is big1.jpg by path order, and its full size is reported even though it was hashed
    // in chunks.
    EXPECT_EQ(run.result.files[0].size, kMaxWholeHashBytes + 1);
    FeatureCache cache;
    // A second run with a cache lets the stored digest be read back under the tag "sha256".
    r.cachePath = dir / "c.cache";
    run = search(r);
    ASSERT_TRUE(cache.load(r.cachePath));
    const CacheEntry* e = cache.find(cacheKey("sha256", dir / "big1.jpg"));
    ASSERT_NE(e, nullptr);
    const uint8_t known[4] = {0x91, 0x99, 0x09, 0x77};  // SHA-256 of 64 MiB + 1 zero bytes
    // Only the first four bytes of the digest are compared.
    EXPECT_EQ(std::memcmp(e->features.data(), known, 4), 0);
}

#ifndef _WIN32
// Exact mode reads only headers, so no size is too large to report, also for
// a file hashed in chunks.
TEST(Search, ExactModeReportsHeaderSizesOfAnySize) {
    TempFolder dir;
    writeImageFile(dir / "panorama.png", pngHeaderOnly(70000, 8));
    writeImageFile(dir / "scan.png", pngHeaderOnly(100000, 100000));
    writeImageFile(dir / "big.png", pngHeaderOnly(16400, 16400));
    // big.png is grown past the whole-hash bound, so it takes the chunked path, yet its size still
    // comes from the header.
    fs::resize_file(dir / "big.png", kMaxWholeHashBytes + 1);  // sparse
    SearchRequest r;
    r.folders = {dir.path()};
    r.algo = "exact";
    const Outcome run = search(r);
    expectInvariants(run.result);
    ASSERT_EQ(run.result.files.size(), 3u);
    for (const auto& f : run.result.files) {
        const std::string name = f.path.filename().string();
        // The expected size is chosen by file name, because the order of files is not relied on
        // here.
        const std::pair<int32_t, int32_t> want = name == "panorama.png" ? std::pair{70000, 8}
                                                 : name == "scan.png"   ? std::pair{100000, 100000}
                                                                        : std::pair{16400, 16400};
        EXPECT_EQ(f.width, want.first) << name;
        EXPECT_EQ(f.height, want.second) << name;
    }
}
#endif

TEST(Search, CacheServesUnchangedFiles) {
    TempFolder images, store;
    writeMixedFolder(images);
    SearchRequest r = similarRequest(images.path());
    // The sub folder does not exist yet, so the search has to create it before it can write the
    // cache.
    r.cachePath = store / "sub" / "features.cache";

    Outcome first = search(r);
    expectInvariants(first.result);
    EXPECT_EQ(first.result.fromCache, 0u);
    FeatureCache cache;
    ASSERT_TRUE(cache.load(r.cachePath));
    EXPECT_EQ(cache.size(), 5u);  // every analysed file, the single-colour one included
    // A key is the method tag, a bar and the UTF-8 path; for dHash at size 16 the tag is
    // "dhash:16@v2".
    EXPECT_NE(cache.find("dhash:16@v2|" + pathKeyUtf8(images / "a.bmp")), nullptr);

    Outcome second = search(r);
    expectInvariants(second.result);
    // The second run serves four files from the cache and gives the same groups as the first run.
    EXPECT_EQ(second.result.fromCache, 4u);
    EXPECT_EQ(groupNames(second.result), groupNames(first.result));

    // Another hash size misses and adds its own entries beside the old ones.
    r.hashSize = 8;
    // Size 8 has its own tag, "dhash:8@v2", so every lookup misses and five new entries join the
    // five old ones: 10.
    EXPECT_EQ(search(r).result.fromCache, 0u);
    ASSERT_TRUE(cache.load(r.cachePath));
    EXPECT_EQ(cache.size(), 10u);
    // The size is set back to 16 so the next run can hit the entries made by the first runs.
    r.hashSize = 16;

    // A renamed file misses and its old entry is pruned; a touched file misses.
    fs::rename(images / "c.bmp", images / "c2.bmp");
    fs::last_write_time(images / "d.bmp", fs::last_write_time(images / "d.bmp") + std::chrono::hours(1));
    Outcome third = search(r);
    // Only a and b still hit: c2.bmp has a new path and d.bmp a new modification time.
    EXPECT_EQ(third.result.fromCache, 2u);
    ASSERT_TRUE(cache.load(r.cachePath));
    // The entries for c.bmp are gone under both tags, so pruning is not limited to the tag being
    // searched.
    EXPECT_EQ(cache.find("dhash:16@v2|" + pathKeyUtf8(images / "c.bmp")), nullptr);
    EXPECT_EQ(cache.find("dhash:8@v2|" + pathKeyUtf8(images / "c.bmp")), nullptr);
    EXPECT_NE(cache.find("dhash:16@v2|" + pathKeyUtf8(images / "c2.bmp")), nullptr);
}

TEST(Search, DamagedCacheIsReplacedAndNoCacheMeansNoFile) {
    TempFolder images, store;
    writeMixedFolder(images);
    SearchRequest r = similarRequest(images.path());
    r.cachePath = store / "features.cache";
    // A damaged cache file (its magic, then garbage) loads as empty and is replaced.
    writeBytes(r.cachePath, "DFC1\xFF\xFF\xFF\x7F garbage cut off");
    expectInvariants(search(r).result);
    FeatureCache replaced;
    EXPECT_TRUE(replaced.load(r.cachePath));
    // The replaced file loads and holds the new entries.
    EXPECT_FALSE(replaced.empty());

    // An empty cachePath turns the cache off; the entry count of the image folder must stay the
    // same, so no cache file lands beside the pictures.
    r.cachePath.clear();
    const auto before = std::distance(fs::directory_iterator(images.path()), fs::directory_iterator());
    expectInvariants(search(r).result);
    EXPECT_EQ(std::distance(fs::directory_iterator(images.path()), fs::directory_iterator()), before);
}

TEST(Search, CancelDuringAnalysisStillWritesTheCache) {
    TempFolder images, store;
    writeMixedFolder(images);
    SearchRequest r = similarRequest(images.path());
    r.cachePath = store / "features.cache";
    // With one worker analysis runs in path order, and cancel is raised at the second Analysiere
    // call, once a.bmp and b.bmp are done.
    const Outcome run = search(r, 1, [](const Event& e, std::atomic<bool>& cancel) {
        if (e.phase == "Analysiere" && e.done == 2) cancel = true;
    });
    EXPECT_TRUE(run.result.cancelled);
    // A cancelled run drops files and groups but keeps the discovery count and the threshold.
    EXPECT_TRUE(run.result.files.empty());
    EXPECT_TRUE(run.result.groups.empty());
    EXPECT_EQ(run.result.filesFound, 7u);
    // broken.jpg comes third in path order, so it was never reached and nothing counts as
    // unreadable.
    EXPECT_EQ(run.result.unreadable, 0u);
    EXPECT_EQ(run.result.threshold, 90.f);
    FeatureCache cache;
    ASSERT_TRUE(cache.load(r.cachePath));
    EXPECT_EQ(cache.size(), 2u);  // a.bmp and b.bmp, the first two in path order
    EXPECT_NE(cache.find(cacheKey("dhash:16@v2", images / "b.bmp")), nullptr);
}

TEST(Search, CancelDuringComparisonKeepsFilesButNoGroups) {
    TempFolder images;
    writeMixedFolder(images);
    // Cancel is raised at the first Vergleiche call, after analysis has finished, so files and the
    // unreadable and skip counts are complete but no group is made.
    const Outcome run = search(similarRequest(images.path()), 1, [](const Event& e, std::atomic<bool>& cancel) {
        if (e.phase == "Vergleiche") cancel = true;
    });
    EXPECT_TRUE(run.result.cancelled);
    EXPECT_TRUE(run.result.groups.empty());
    EXPECT_EQ(run.result.files.size(), 4u);
    EXPECT_EQ(run.result.unreadable, 2u);
    EXPECT_EQ(run.result.singleColourSkipped, 1u);
    EXPECT_EQ(run.events.back().phase, "Vergleiche");
    // The first comparison call is also the last, with done at 1.
    EXPECT_EQ(run.events.back().done, 1u);
}

TEST(Search, FilesChangingUnderTheSearch) {
    TempFolder images;
    writeMixedFolder(images);
    // The old size is kept to show that d.bmp is read again after it has been replaced.
    const uint64_t oldSize = fs::file_size(images / "d.bmp");
    // With one worker the files are analysed in path order: after the first
    // one, c.bmp vanishes and d.bmp is replaced by a larger picture.
    const Outcome run = search(similarRequest(images.path()), 1, [&](const Event& e, std::atomic<bool>&) {
        if (e.phase == "Analysiere" && e.done == 1) {
            fs::remove(images / "c.bmp");
            writeBmp(images / "d.bmp", blobs(96, 64, 3));
        }
    });
    expectInvariants(run.result);
    EXPECT_EQ(run.result.filesFound, 7u);
    // c.bmp now fails to read and joins broken.jpg and empty.png, giving three unreadable files
    // and leaving a, b and d in files.
    EXPECT_EQ(run.result.unreadable, 3u);
    ASSERT_EQ(run.result.files.size(), 3u);
    const ResultFile& d = run.result.files.back();
    EXPECT_EQ(d.path, images / "d.bmp");
    // Size and width come from the new d.bmp, so they are taken when the file is analysed, not
    // when it is discovered.
    EXPECT_NE(d.size, oldSize);
    EXPECT_EQ(d.size, fs::file_size(images / "d.bmp"));
    EXPECT_EQ(d.width, 96);
}

TEST(Search, ProgressReportsEveryItem) {
    TempFolder images;
    writeMixedFolder(images);
    for (const unsigned workers : {1u, 3u}) {
        const Outcome run = search(similarRequest(images.path()), workers);
        // The stream holds one discovery call, one Analysiere call per found file (7) and one
        // Vergleiche call per kept file (4).
        ASSERT_EQ(run.events.size(), 1u + 7u + 4u) << workers;
        EXPECT_EQ(run.events[0].phase, "Suche Dateien");
        std::multiset<uint64_t> analysed, compared;
        for (size_t i = 1; i < run.events.size(); ++i) {
            const Event& e = run.events[i];
            // Events 1 to 7 are analysis and the rest are comparison.
            const bool analysing = i <= 7;
            EXPECT_EQ(e.phase, analysing ? "Analysiere" : "Vergleiche");
            EXPECT_EQ(e.total, analysing ? 7u : 4u);
            (analysing ? analysed : compared).insert(e.done);
            if (workers == 1) {
                // With one worker, done counts up in order; with three workers the order may vary,
                // so only the multiset of values is checked.
                EXPECT_EQ(e.done, analysing ? i : i - 7);
            }
        }
        EXPECT_EQ(analysed, (std::multiset<uint64_t>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(compared, (std::multiset<uint64_t>{1, 2, 3, 4}));
    }
}

TEST(Search, LargeBitHashSearchUsesTheIndex) {
    // 20,000 empty files whose 64-bit hashes come from the cache, so nothing
    // is decoded; a few planted near copies must come out as groups.
#ifdef _WIN32
    GTEST_SKIP() << "creating 20,000 files takes minutes under the Windows test runner; the code is portable";
#endif
    TempFolder images, store;
    const int n = 20000;
    SearchRequest r;
    r.folders = {images.path()};
    r.algo = "dhash";
    r.hashSize = 8;
    r.threshold = 95.f;  // radius 3 of 64 bits
    r.cachePath = store / "features.cache";
    r.includeFlat = true;
    FeatureCache cache;
    // A fixed seed makes the random hashes repeat from run to run.
    std::mt19937_64 rng(3);
    std::vector<uint64_t> hashes(n);
    for (auto& h : hashes) h = rng();
    // 0x7 flips three bits, within the radius, and 0xF flips four, beyond it. hashes[10] and
    // hashes[19999] differ from each other by four bits, yet both join the group of hashes[5].
    hashes[10] = hashes[5] ^ 0x7;        // 3 bits: similar
    hashes[19999] = hashes[5] ^ 0x100;   // 1 bit
    hashes[300] = hashes[200] ^ 0xF;     // 4 bits: not similar
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "%05d.jpg", i);
        std::ofstream(images / name).close();
        uint64_t size = 0;
        int64_t mtime = 0;
        // Each entry must carry the file's real size and modification time, since a mismatch
        // misses the cache, as the cache test shows.
        ASSERT_TRUE(fileSizeAndTime(images / name, size, mtime));
        CacheEntry e{size, mtime, 8, 8, std::vector<uint8_t>(8)};
        // The feature bytes are the 64-bit hash copied as it lies in memory.
        std::memcpy(e.features.data(), &hashes[i], 8);
        // The key is built with methodTag(r), so it matches the key the search looks up for dHash
        // at size 8.
        cache.insert(cacheKey(methodTag(r), images / name), std::move(e));
    }
    ASSERT_TRUE(cache.save(r.cachePath));

    const Outcome run = search(r);
    expectInvariants(run.result);
    EXPECT_TRUE(run.result.indexUsed);
    EXPECT_EQ(run.result.fromCache, uint64_t(n));
    ASSERT_EQ(run.result.groups.size(), 1u);
    // The group is index 5, then 10 and then 19999.
    ASSERT_EQ(run.result.groups[0].size(), 3u);
    EXPECT_EQ(run.result.groups[0][1].index, 10u);
    // Three differing bits of 64 give (1 - 3/64) * 100 = 95.3125 percent.
    EXPECT_FLOAT_EQ(run.result.groups[0][1].similarity, float((1.0 - 3.0 / 64.0) * 100.0));
    EXPECT_EQ(run.result.groups[0][2].index, 19999u);
    // A progress phase named "Index" covers all n files.
    const auto index = std::find_if(run.events.begin(), run.events.end(), [](const Event& e) { return e.phase == "Index"; });
    ASSERT_NE(index, run.events.end());
    EXPECT_EQ(index->total, uint64_t(n));
}

}  // namespace
}  // namespace imagotwin
