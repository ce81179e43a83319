// The persistent store of computed features: one entry per (method
// configuration, file path), valid while the file keeps its size and
// last-write time. Loaded whole at the start of a search, read concurrently by
// the analysis workers, updated, pruned and saved once afterwards.
//
// File format ("DFC1"), little-endian, no padding:
//   "DFC1", u32 count, then count entries of
//   u32 keyLength (<= 65536), key bytes (UTF-8), u64 size, i64 mtime,
//   i32 width, i32 height, u32 featureLength (<= 16 MiB), feature bytes.
// A damaged file loads as an empty cache, never as a partial one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imagotwin {

struct CacheEntry {
    uint64_t size = 0;   // file size in bytes
    int64_t mtime = 0;   // whole seconds since 1601-01-01 UTC
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> features;
};

class FeatureCache {
public:
    static constexpr uint32_t kMaxKeyLength = 65536;
    static constexpr uint32_t kMaxFeatureLength = 0x1000000;

    // Replaces the contents with the file's entries. On any failure (missing
    // file, wrong magic, truncation, a length over its limit) the cache is
    // left empty and false is returned. Of two entries with one key the first
    // wins.
    bool load(const std::filesystem::path& file);

    // The entry under key when its size and mtime equal the given ones.
    const CacheEntry* lookup(std::string_view key, uint64_t size, int64_t mtime) const;
    // The entry under key whatever its file version, or null.
    const CacheEntry* find(std::string_view key) const;

    // Sets the entry under key, replacing an older one.
    void insert(std::string key, CacheEntry entry);

    // Removes the entries whose file (the key text after the first '|') no
    // longer exists or cannot be checked; returns how many were removed.
    size_t prune();

    // Writes every entry to a temporary file of this writer beside file and
    // puts it in place in one step (ReplacingFile), so the old file stays
    // intact until the new one is complete, whoever else saves at the same
    // time. Creates the folder when needed. Refuses (false, nothing touched)
    // when file is something other than a cache file or nothing, see
    // cacheFileReplaceable. Entries whose key or features exceed the format's
    // limits are left out (one of them would make the whole file unreadable).
    bool save(const std::filesystem::path& file) const;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, CacheEntry, KeyHash, std::equal_to<>> entries_;
};

// The cache file of this user: %LOCALAPPDATA%\Duplora\features.cache on
// Windows, $XDG_CACHE_HOME/imagotwin/features.cache (else
// ~/.cache/imagotwin/features.cache) on Linux; "features.cache" in the current
// folder when the environment names no such place.
std::filesystem::path defaultCachePath();

// Whether a cache may be saved at file: true when nothing is there, or an
// empty file, or a file that starts with the cache magic. Otherwise false
// with the reason in `why` ("is a folder, not a cache file", "is not a cache
// file ..."): a photo or a folder given as the cache path is never replaced.
bool cacheFileReplaceable(const std::filesystem::path& file, std::string& why);

// Deletes the cache file; a missing file is no error. Returns false only when
// a file exists and cannot be removed.
bool clearCacheFile(const std::filesystem::path& file);

}  // namespace imagotwin
