/*
 * Keeps computed image features in a map keyed by text and stores them in the little-endian DFC1
 * layout. load reads through Reader, which counts the bytes left in the open file so that each
 * length field is checked before anything is allocated; a failure anywhere empties the map. save
 * first lets cacheFileReplaceable confirm that the target is absent, empty or already a cache,
 * then writes the same layout through ReplacingFile. find, lookup, insert and prune touch only the
 * map, so a caller loads first, then reads, inserts and prunes, and saves last.
 */
#include "cache/feature_cache.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>

#include "common/path_text.h"
#include "cache/replace_file.h"

namespace imagotwin {

namespace {

constexpr char kMagic[4] = {'D', 'F', 'C', '1'};

// Reads from a file whose total length is known, so that a length field can
// be checked against the bytes that remain before anything is allocated.
class Reader {
public:
    // total is the file's length when opened; remaining_ only ever decreases, by exactly the bytes
    // delivered.
    Reader(std::filebuf& buf, uint64_t total) : buf_(buf), remaining_(total) {}

    bool bytes(void* dst, uint64_t n) {
        // Checked before reading, so a length field claiming more than the file still holds fails
        // here and is never read short.
        if (n > remaining_) return false;
        // A zero-length read succeeds without touching the stream, so an empty key or feature
        // block is valid even when dst is the data() of an empty container.
        if (n == 0) return true;
        if (buf_.sgetn(static_cast<char*>(dst), std::streamsize(n)) != std::streamsize(n))
            return false;
        remaining_ -= n;
        return true;
    }
    template <typename T>
    bool number(T& v) {
        uint8_t b[sizeof(T)];
        if (!bytes(b, sizeof(T))) return false;
        using U = std::make_unsigned_t<T>;
        U u = 0;
        // Little-endian on any host: byte i is shifted by 8*i, so the bytes 01 02 00 00 read as a
        // uint32_t give 0x0201 = 513.
        for (size_t i = 0; i < sizeof(T); ++i) u |= U(b[i]) << (8 * i);
        // Signed fields pass through their unsigned form, so four FF bytes read as an int32_t give
        // -1.
        v = T(u);
        return true;
    }
    uint64_t remaining() const { return remaining_; }

private:
    std::filebuf& buf_;
    uint64_t remaining_;
};

// Windows refuses to open the file for the moment another program puts its
// new cache in place: a file that is there gets a few more tries.
bool openForReading(std::filebuf& buf, const std::filesystem::path& file) {
    // At most 41 opens with 40 pauses of 25 ms between them, about one second in all; if the file
    // is gone, the next failed open returns at once.
    for (int attempt = 0; !buf.open(file, std::ios::in | std::ios::binary); ++attempt) {
        std::error_code ec;
        if (attempt >= 40 || !std::filesystem::exists(file, ec)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

template <typename T>
void putNumber(std::string& out, T v) {
    using U = std::make_unsigned_t<T>;
    // Low byte first, the inverse of Reader::number: 513 as a uint32_t becomes 01 02 00 00.
    U u = U(v);
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(char(uint8_t(u >> (8 * i))));
}

}  // namespace

bool FeatureCache::load(const std::filesystem::path& file) {
    // Cleared first, so a file that cannot be opened also leaves the cache empty.
    entries_.clear();
    std::filebuf buf;
    if (!openForReading(buf, file)) return false;
    // The length of the file that is open, not of whatever the name holds
    // by now: another writer may replace it at any moment.
    const auto end = buf.pubseekoff(0, std::ios::end, std::ios::in);
    // Measuring the length moved the read position to the end, so it must be set back to the
    // start.
    if (end < 0 || buf.pubseekpos(0, std::ios::in) != 0) return false;
    Reader in(buf, uint64_t(end));

    char magic[4];
    uint32_t count = 0;
    // count is only a loop bound and is never used as an allocation size, so a huge count in a
    // short file ends at the first failed read.
    if (!in.bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !in.number(count))
        return false;

    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        uint32_t keyLength = 0;
        // Both limits must hold: keyLength <= remaining() keeps a 64 KiB allocation from happening
        // when fewer bytes are left in the file.
        ok = in.number(keyLength) && keyLength <= kMaxKeyLength && keyLength <= in.remaining();
        std::string key;
        CacheEntry e;
        uint32_t featureLength = 0;
        if (ok) {
            key.resize(keyLength);
            ok = in.bytes(key.data(), keyLength) && in.number(e.size) && in.number(e.mtime) &&
                 in.number(e.width) && in.number(e.height) && in.number(featureLength) &&
                 featureLength <= kMaxFeatureLength && featureLength <= in.remaining();
        }
        if (ok) {
            e.features.resize(featureLength);
            ok = in.bytes(e.features.data(), featureLength);
        }
        // try_emplace keeps the first of two records with the same key; the later one is still
        // read in full so the stream stays in step.
        if (ok) entries_.try_emplace(std::move(key), std::move(e));
    }
    // Entries added before the failure are dropped as well, so a truncated file never yields a
    // partial cache.
    if (!ok) entries_.clear();
    return ok;
}

const CacheEntry* FeatureCache::find(std::string_view key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

const CacheEntry* FeatureCache::lookup(std::string_view key, uint64_t size, int64_t mtime) const {
    const CacheEntry* e = find(key);
    // A different size or mtime means the file has changed since the entry was made, so it counts
    // as a miss.
    return e && e->size == size && e->mtime == mtime ? e : nullptr;
}

void FeatureCache::insert(std::string key, CacheEntry entry) {
    entries_.insert_or_assign(std::move(key), std::move(entry));
}

size_t FeatureCache::prune() {
    size_t removed = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A key without '|' has no file part, and its entry is always removed.
        const size_t bar = it->first.find('|');
        bool keep = false;
        if (bar != std::string::npos) {
            std::error_code ec;
            // An error while checking counts as missing and the entry is erased.
            keep = std::filesystem::exists(pathFromKeyUtf8(std::string_view(it->first).substr(bar + 1)), ec) &&
                   !ec;
        }
        if (keep) {
            ++it;
        } else {
            // erase returns the iterator after the erased entry, so the walk carries on without
            // reusing an invalid one.
            it = entries_.erase(it);
            ++removed;
        }
    }
    return removed;
}

bool cacheFileReplaceable(const std::filesystem::path& file, std::string& why) {
    std::error_code ec;
    const auto st = std::filesystem::status(file, ec);
    // Tested before ec, so a path with nothing at it is accepted whatever the status call
    // reported.
    if (st.type() == std::filesystem::file_type::not_found) return true;
    if (ec) {
        why = "cannot be checked (" + ec.message() + ")";
        return false;
    }
    if (st.type() == std::filesystem::file_type::directory) {
        why = "is a folder, not a cache file";
        return false;
    }
    if (st.type() != std::filesystem::file_type::regular) {
        why = "is not a regular file";
        return false;
    }
    // An empty file holds nothing that could be lost.
    if (std::filesystem::file_size(file, ec) == 0 && !ec) return true;
    char magic[4] = {};
    std::filebuf buf;
    // Only the first four bytes are read; a file too short to hold them, or still locked after the
    // retries, is refused in the same way as a foreign file.
    if (!openForReading(buf, file) || buf.sgetn(magic, 4) != 4 ||
        std::memcmp(magic, kMagic, 4) != 0) {
        why = "is not a cache file (it does not start with \"DFC1\")";
        return false;
    }
    return true;
}

bool FeatureCache::save(const std::filesystem::path& file) const {
    std::string why;
    // The check runs before any folder or file is created, so a wrong path leaves the disk
    // untouched.
    if (!cacheFileReplaceable(file, why)) return false;
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);

    uint64_t count = 0;
    for (const auto& [key, e] : entries_)
        if (key.size() <= kMaxKeyLength && e.features.size() <= kMaxFeatureLength) ++count;
    // The header holds the count in 32 bits.
    if (count > std::numeric_limits<uint32_t>::max()) return false;

    ReplacingFile out(file);
    if (!out.open(ec)) return false;
    std::string head(kMagic, 4);
    putNumber(head, uint32_t(count));
    out.write(head.data(), head.size());
    std::string rec;
    for (const auto& [key, e] : entries_) {
        if (key.size() > kMaxKeyLength || e.features.size() > kMaxFeatureLength) continue;
        rec.clear();
        putNumber(rec, uint32_t(key.size()));
        rec += key;
        putNumber(rec, e.size);
        putNumber(rec, e.mtime);
        putNumber(rec, e.width);
        putNumber(rec, e.height);
        putNumber(rec, uint32_t(e.features.size()));
        rec.append(reinterpret_cast<const char*>(e.features.data()), e.features.size());
        // After a failed write the loop stops; commit then reports the stored error, discards the
        // temporary file and leaves the target as it was.
        if (!out.write(rec.data(), rec.size())) break;
    }
    return out.commit(ec);
}

bool clearCacheFile(const std::filesystem::path& file) {
    std::error_code ec;
    // remove reports no error for a path that does not exist, so ec is set only by a real failure.
    std::filesystem::remove(file, ec);
    return !ec;
}

}  // namespace imagotwin
