/*
 * Tests the feature cache's file format and behaviour by building the expected bytes by hand and
 * comparing them with what save writes and load accepts. They cover the exact layout, round trips
 * of extreme values, damaged and truncated files, the inclusive size limits of key and features,
 * duplicate keys, lookup by size and time, pruning of entries whose files are gone, replacing the
 * cache file without harming other files, concurrent saves, and the default path chosen from the
 * environment.
 */
#include "cache/feature_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "common/path_text.h"
#include "common/file_size_limit.h"
#include "common/temp_folder.h"

namespace imagotwin {
namespace {

using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

template <typename T>
void put(std::string& out, T v) {
    using U = std::make_unsigned_t<T>;
    // Appends v lowest byte first, shifting through the unsigned type so a negative value is
    // handled with defined behaviour: put(s, int64_t(-2)) appends FE then seven FF bytes.
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(char(uint8_t(U(v) >> (8 * i))));
}

// One entry in the file layout, built by hand so that the tests do not trust
// the writer to check the reader.
std::string entryBytes(const std::string& key, uint64_t size, int64_t mtime, int32_t w, int32_t h,
                       const std::string& features) {
    // Entry layout, all little-endian: u32 key length, key bytes, u64 size, i64 mtime, i32 width,
    // i32 height, u32 feature length, feature bytes.
    std::string s;
    put(s, uint32_t(key.size()));
    s += key;
    put(s, size);
    put(s, mtime);
    put(s, w);
    put(s, h);
    put(s, uint32_t(features.size()));
    s += features;
    return s;
}

std::string fileBytes(uint32_t count, const std::string& entries, const char* magic = "DFC1") {
    // File layout: four magic bytes, a u32 entry count, then the entries.
    std::string s(magic, 4);
    put(s, count);
    return s + entries;
}

CacheEntry makeEntry(uint64_t size, int64_t mtime, int32_t w, int32_t h, std::vector<uint8_t> f) {
    CacheEntry e;
    e.size = size;
    e.mtime = mtime;
    e.width = w;
    e.height = h;
    e.features = std::move(f);
    return e;
}

TEST(FeatureCache, SavesTheDocumentedLayout) {
    TempFolder dir;
    FeatureCache cache;
    // A size with eight distinct bytes and a negative mtime make byte order and sign handling
    // visible in the compared bytes.
    cache.insert("dhash:16@v2|/p/a.jpg", makeEntry(0x0102030405060708ull, -2, 640, 480, {0xAA, 0xBB}));
    ASSERT_TRUE(cache.save(dir / "features.cache"));
    EXPECT_EQ(readBytes(dir / "features.cache"),
              fileBytes(1, entryBytes("dhash:16@v2|/p/a.jpg", 0x0102030405060708ull, -2, 640, 480,
                                      "\xAA\xBB")));
    // Nothing but the cache itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FeatureCache, LoadsWhatItSaved) {
    TempFolder dir;
    FeatureCache cache;
    cache.insert("sha256|/a", makeEntry(10, 13300000000, 1, 2, std::vector<uint8_t>(32, 7)));
    cache.insert("mse@v2|/b", makeEntry(0, 0, 0, 0, {}));
    // Extreme values (largest u64 size, INT64_MIN mtime, a negative width, INT32_MAX height) must
    // round-trip unchanged.
    cache.insert("ssim@v3|/c", makeEntry(~0ull, INT64_MIN, -1, INT32_MAX, {1, 2, 3}));
    // The target folders do not exist yet, so the assertion shows that save creates them.
    ASSERT_TRUE(cache.save(dir / "sub" / "deeper" / "features.cache"));

    FeatureCache loaded;
    ASSERT_TRUE(loaded.load(dir / "sub" / "deeper" / "features.cache"));
    ASSERT_EQ(loaded.size(), 3u);
    for (const char* key : {"sha256|/a", "mse@v2|/b", "ssim@v3|/c"}) {
        const CacheEntry* a = cache.find(key);
        const CacheEntry* b = loaded.find(key);
        ASSERT_NE(b, nullptr) << key;
        EXPECT_EQ(a->size, b->size) << key;
        EXPECT_EQ(a->mtime, b->mtime) << key;
        EXPECT_EQ(a->width, b->width) << key;
        EXPECT_EQ(a->height, b->height) << key;
        EXPECT_EQ(a->features, b->features) << key;
    }
}

TEST(FeatureCache, DamagedFilesLoadAsEmpty) {
    const std::string good = entryBytes("k|/x", 5, 6, 7, 8, "abc");
    // Each case must fail to load: a magic that differs in version or case, a count larger than
    // the entries present, and key or feature lengths over their limits or running past the end of
    // the file.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"other magic", fileBytes(1, good, "DFC2")},
        {"lower-case magic", fileBytes(1, good, "dfc1")},
        {"count beyond the entries", fileBytes(2, good)},
        {"absurd count", fileBytes(0xFFFFFFFFu, good)},
        {"key length over the limit", fileBytes(1, entryBytes(std::string(65537, 'k'), 1, 1, 1, 1, ""))},
        {"key length past the end", fileBytes(1, std::string("\x00\x00\x01\x00", 4) + "k|/x")},
        {"feature length over the limit",
         [] {
             // Replaces the entry's trailing zero feature length with 0x1000001, one past the
             // 0x1000000 that LimitsThemselvesAreAccepted shows loading.
             std::string e = entryBytes("k|/x", 1, 1, 1, 1, "");
             e.resize(e.size() - 4);
             put(e, uint32_t(0x1000001));
             return fileBytes(1, e);
         }()},
        {"feature length past the end",
         [] {
             // Declares exactly the allowed length but only five bytes follow, so the features run
             // past the end of the file.
             std::string e = entryBytes("k|/x", 1, 1, 1, 1, "");
             e.resize(e.size() - 4);
             put(e, uint32_t(0x1000000));
             return fileBytes(1, e + "short");
         }()},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        writeBytes(dir / "c.cache", c.bytes);
        FeatureCache cache;
        // A leftover entry is inserted first, so the check shows a failed load also clears what
        // the cache held before.
        cache.insert("left|over", CacheEntry{});
        EXPECT_FALSE(cache.load(dir / "c.cache")) << c.name;
        EXPECT_TRUE(cache.empty()) << c.name;
    }
}

TEST(FeatureCache, FileCutAtAnyByteLoadsAsEmpty) {
    const std::string full = fileBytes(2, entryBytes("dhash:8@v2|/a.jpg", 100, 200, 3, 4, "12345678") +
                                              entryBytes("dhash:8@v2|/b.jpg", 101, 201, 5, 6, "abcdefgh"));
    TempFolder dir;
    FeatureCache cache;
    writeBytes(dir / "c.cache", full);
    ASSERT_TRUE(cache.load(dir / "c.cache"));
    EXPECT_EQ(cache.size(), 2u);
    // Every prefix of the valid two-entry file, from empty to one byte short, must fail; the same
    // cache is reused, so the first cut also has to clear the two entries of the full load.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        writeBytes(dir / "c.cache", full.substr(0, cut));
        EXPECT_FALSE(cache.load(dir / "c.cache")) << "cut at " << cut;
        EXPECT_TRUE(cache.empty()) << "cut at " << cut;
    }
}

TEST(FeatureCache, LimitsThemselvesAreAccepted) {
    TempFolder dir;
    // A key of exactly 65536 bytes and features of exactly 0x1000000 bytes load, so both limits
    // are inclusive.
    const std::string key(65536, 'k');
    writeBytes(dir / "c.cache", fileBytes(1, entryBytes(key, 1, 2, 3, 4, std::string(0x1000000, 'f'))));
    FeatureCache cache;
    ASSERT_TRUE(cache.load(dir / "c.cache"));
    ASSERT_NE(cache.find(key), nullptr);
    EXPECT_EQ(cache.find(key)->features.size(), 0x1000000u);
}

TEST(FeatureCache, FirstOfTwoEqualKeysWins) {
    TempFolder dir;
    // Two entries with one key: the loaded cache keeps the first (size 1) and drops the second.
    writeBytes(dir / "c.cache",
               fileBytes(2, entryBytes("k|/a", 1, 1, 1, 1, "first") + entryBytes("k|/a", 2, 2, 2, 2, "second")));
    FeatureCache cache;
    ASSERT_TRUE(cache.load(dir / "c.cache"));
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("k|/a")->size, 1u);
}

TEST(FeatureCache, LookupNeedsEqualSizeAndTime) {
    FeatureCache cache;
    cache.insert("t|/a", makeEntry(100, 5000, 1, 1, {9}));
    const struct {
        const char* key;
        uint64_t size;
        int64_t mtime;
        bool hit;
    } cases[] = {
        {"t|/a", 100, 5000, true},
        {"t|/a", 101, 5000, false},  // file grew
        {"t|/a", 100, 5001, false},  // touched
        {"u|/a", 100, 5000, false},  // other method tag
        {"t|/A", 100, 5000, false},  // paths are case-sensitive keys
    };
    // A hit needs the exact key, tag and case included, and both size and mtime equal to the
    // stored ones.
    for (const auto& c : cases)
        EXPECT_EQ(cache.lookup(c.key, c.size, c.mtime) != nullptr, c.hit) << c.key << " " << c.size << " " << c.mtime;

    // Inserting under an existing key replaces the entry instead of adding one, and lookup then
    // matches the new size and time.
    cache.insert("t|/a", makeEntry(101, 5001, 2, 2, {8}));
    EXPECT_EQ(cache.size(), 1u);
    ASSERT_NE(cache.lookup("t|/a", 101, 5001), nullptr);
    EXPECT_EQ(cache.lookup("t|/a", 101, 5001)->features, std::vector<uint8_t>{8});
}

TEST(FeatureCache, PruneDropsEntriesOfVanishedFiles) {
    TempFolder dir;
    writeBytes(dir / "kept.jpg", "x");
    writeBytes(dir / "old name.jpg", "y");
    FeatureCache cache;
    cache.insert("dhash:16@v2|" + pathKeyUtf8(dir / "kept.jpg"), CacheEntry{});
    cache.insert("dhash:8@v2|" + pathKeyUtf8(dir / "kept.jpg"), CacheEntry{});
    cache.insert("dhash:16@v2|" + pathKeyUtf8(dir / "old name.jpg"), CacheEntry{});
    cache.insert("dhash:16@v2|" + pathKeyUtf8(dir / "never there.jpg"), CacheEntry{});
    cache.insert("no separator", CacheEntry{});

    std::filesystem::rename(dir / "old name.jpg", dir / "new name.jpg");
    // Three entries go: the renamed file, the file that never existed and the key without a
    // separator; both method tags of kept.jpg stay.
    EXPECT_EQ(cache.prune(), 3u);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_NE(cache.find("dhash:16@v2|" + pathKeyUtf8(dir / "kept.jpg")), nullptr);
    EXPECT_NE(cache.find("dhash:8@v2|" + pathKeyUtf8(dir / "kept.jpg")), nullptr);
}

TEST(FeatureCache, SaveReplacesAnOlderCacheFile) {
    const struct {
        const char* name;
        std::string old;
    } cases[] = {
        {"cache file", fileBytes(1, entryBytes("k|/old", 1, 1, 1, 1, "o"))},
        {"damaged cache file", fileBytes(7, "cut")},
        {"empty file", ""},
    };
    // Each case gets a fresh folder: an existing cache file, valid, damaged or empty, is replaced
    // by the new one.
    for (const auto& c : cases) {
        TempFolder dir;
        writeBytes(dir / "features.cache", c.old);
        FeatureCache cache;
        cache.insert("k|/a", makeEntry(1, 2, 3, 4, {5}));
        ASSERT_TRUE(cache.save(dir / "features.cache")) << c.name;
        FeatureCache loaded;
        ASSERT_TRUE(loaded.load(dir / "features.cache")) << c.name;
        EXPECT_EQ(loaded.size(), 1u) << c.name;
    }
}

TEST(FeatureCache, SaveNeverReplacesWhatIsNotACache) {
    TempFolder dir;
    const std::string photo = "\xFF\xD8\xFF\xE0 a photo the user gave as the cache path";
    writeBytes(dir / "garden.jpg", photo);
    std::filesystem::create_directories(dir / "empty");
    writeBytes(dir / "full" / "keep.txt", "k");
    FeatureCache cache;
    cache.insert("k|/a", makeEntry(1, 2, 3, 4, {5}));
    const struct {
        const char* name;
        std::filesystem::path path;
    } cases[] = {{"photo", dir / "garden.jpg"}, {"empty folder", dir / "empty"}, {"folder", dir / "full"}};
    // Every path that is not a cache is refused with a reason and save fails; afterwards the file,
    // the empty folder and the folder's content are checked unchanged, and the count of three
    // entries shows no temporary file was left.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(cacheFileReplaceable(c.path, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_FALSE(cache.save(c.path)) << c.name;
    }
    EXPECT_EQ(readBytes(dir / "garden.jpg"), photo);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "empty"));
    EXPECT_EQ(readBytes(dir / "full" / "keep.txt"), "k");
    // Nothing was left behind beside them either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(FeatureCache, FailedSaveLeavesTheOldFileIntact) {
    TempFolder dir;
    writeBytes(dir / "blocker", "a file, not a folder");
    FeatureCache cache;
    cache.insert("k|/new", makeEntry(2, 2, 2, 2, std::vector<uint8_t>(4096, 7)));
    // A parent path that is a regular file makes save fail.
    EXPECT_FALSE(cache.save(dir / "blocker" / "features.cache"));
#ifndef _WIN32
    const std::string old = fileBytes(1, entryBytes("k|/old", 1, 1, 1, 1, "o"));
    writeBytes(dir / "features.cache", old);
    {
        // The disk fills up half-way through the new file.
        testing::FileSizeLimit full(1024);
        // Under a 1024-byte file size limit, writing the 4096-byte features fails part-way; the
        // old file must keep its bytes and only it and the blocker may remain.
        EXPECT_FALSE(cache.save(dir / "features.cache"));
    }
    EXPECT_EQ(readBytes(dir / "features.cache"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "the temporary file is removed";
#endif
}

TEST(FeatureCache, ConcurrentSavesAlwaysLeaveOneCompleteFile) {
    TempFolder dir;
    const std::filesystem::path file = dir / "features.cache";
    FeatureCache first;
    first.insert("k|/0", makeEntry(0, 0, 0, 0, std::vector<uint8_t>(2000, 0)));
    // The file exists before the reader starts, so any failed load means a missing or partial file
    // during replacement.
    ASSERT_TRUE(first.save(file));
    std::atomic<bool> stop{false};
    std::atomic<int> failedLoads{0}, failedSaves{0};
    std::vector<std::thread> writers;
    // Three writers each save their own 20 entries 40 times to the same path while the reader
    // loads in a loop; all must succeed, and at the end the file holds exactly one writer's 20
    // entries and is the only thing in the folder.
    for (int w = 1; w <= 3; ++w) {
        writers.emplace_back([&, w] {
            FeatureCache mine;
            for (int i = 0; i < 20; ++i)
                mine.insert("k|/" + std::to_string(w * 100 + i), makeEntry(w, i, 0, 0, std::vector<uint8_t>(2000, uint8_t(w))));
            for (int round = 0; round < 40; ++round)
                if (!mine.save(file)) ++failedSaves;
        });
    }
    std::thread reader([&] {
        while (!stop) {
            FeatureCache seen;
            if (!seen.load(file)) ++failedLoads;
            // Windows refuses to replace a file while it is open: leave gaps
            // as another program's searches would.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(failedLoads.load(), 0) << "a reader found no cache or half of one";
    FeatureCache last;
    ASSERT_TRUE(last.load(file));
    EXPECT_EQ(last.size(), 20u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FeatureCache, OverlongKeysAreLeftOutOfTheFile) {
    TempFolder dir;
    FeatureCache cache;
    // A key over 65536 bytes stays in memory, but save leaves it out and still succeeds.
    cache.insert(std::string(65537, 'k'), CacheEntry{});
    cache.insert("k|/fine", makeEntry(1, 1, 1, 1, {1}));
    ASSERT_TRUE(cache.save(dir / "c.cache"));
    FeatureCache loaded;
    ASSERT_TRUE(loaded.load(dir / "c.cache"));
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded.find("k|/fine"), nullptr);
}

TEST(FeatureCache, ClearRemovesTheFile) {
    TempFolder dir;
    writeBytes(dir / "features.cache", "x");
    EXPECT_TRUE(clearCacheFile(dir / "features.cache"));
    EXPECT_FALSE(std::filesystem::exists(dir / "features.cache"));
    // Clearing a file that is already gone still reports success.
    EXPECT_TRUE(clearCacheFile(dir / "features.cache"));  // already gone: no error
}

// On POSIX nullptr unsets the variable; on Windows an empty value is passed, which is how
// _putenv_s removes one.
void setEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

TEST(FeatureCache, DefaultPathFollowsTheEnvironment) {
#ifdef _WIN32
    // The value is copied into a string before it is changed, since the getenv pointer need not
    // survive setEnv, and restored at the end.
    const char* saved = std::getenv("LOCALAPPDATA");
    const std::string keep = saved ? saved : "";
    setEnv("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
    EXPECT_EQ(defaultCachePath(), std::filesystem::path(L"C:\\Users\\u\\AppData\\Local\\Duplora\\features.cache"));
    setEnv("LOCALAPPDATA", nullptr);
    EXPECT_EQ(defaultCachePath(), std::filesystem::path(L"features.cache"));
    setEnv("LOCALAPPDATA", keep.c_str());
#else
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    // XDG_CACHE_HOME is used only when absolute, otherwise HOME/.cache, and with neither a bare
    // file name in the working folder; an empty XDG value counts as unset.
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/var/cache/u", "/home/u", "/var/cache/u/imagotwin/features.cache"},
        {nullptr, "/home/u", "/home/u/.cache/imagotwin/features.cache"},
        {"relative/not/allowed", "/home/u", "/home/u/.cache/imagotwin/features.cache"},
        {"", nullptr, "features.cache"},
    };
    for (const auto& c : cases) {
        setEnv("XDG_CACHE_HOME", c.xdg);
        setEnv("HOME", c.home);
        EXPECT_EQ(defaultCachePath(), std::filesystem::path(c.expected)) << c.expected;
    }
    // Restores the saved values and unsets those that were not set before.
    setEnv("XDG_CACHE_HOME", savedXdg ? xdg.c_str() : nullptr);
    setEnv("HOME", savedHome ? home.c_str() : nullptr);
#endif
}

}  // namespace
}  // namespace imagotwin
