/*
 * Computes the exact-mode features of an image, the SHA-256 of all its bytes plus width and height
 * from the header alone, either from bytes already in memory or by streaming a file too large to
 * hold. It then groups the images whose digests are equal.
 */
#include "engine/exact.h"

#include <algorithm>
#include <map>
#include <string>

#include "imaging/decode.h"

namespace imagotwin {

void analyseExactBytes(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height,
                       Sha256Digest& digest) {
    probeHeader(bytes, width, height);
    digest = sha256(bytes.data(), bytes.size());
}

bool analyseExactFile(const std::filesystem::path& path, size_t headerBytes, int32_t& width,
                      int32_t& height, Sha256Digest& digest) {
    std::vector<uint8_t> header;
    Sha256 hash;
    // Every chunk reported feeds the hash. Bytes are copied for the header probe only until
    // headerBytes are held, and the min keeps the last copy from overshooting. Example:
    // headerBytes 4096 and a first chunk of 65536 bytes copies 4096 bytes, and later chunks copy
    // none.
    const bool read = readFileChunks(path, size_t(1) << 20, [&](const uint8_t* data, size_t size) {
        hash.update(data, size);
        if (header.size() < headerBytes) header.insert(header.end(), data, data + std::min(size, headerBytes - header.size()));
    });
    // A failed read leaves width, height and digest as they were.
    if (!read) return false;
    probeHeader(header, width, height);
    digest = hash.finish();
    return true;
}

std::vector<std::vector<GroupMember>> groupByDigest(const std::vector<std::vector<uint8_t>>& digests) {
    // std::string orders its bytes as unsigned values, a prefix first.
    std::map<std::string, std::vector<uint64_t>> byDigest;
    // Images with equal digest share one map entry and are pushed in ascending i, so members come
    // out ascending.
    for (size_t i = 0; i < digests.size(); ++i)
        byDigest[std::string(digests[i].begin(), digests[i].end())].push_back(i);
    std::vector<std::vector<GroupMember>> groups;
    for (const auto& [digest, members] : byDigest) {
        // A digest held by a single image is no duplicate.
        if (members.size() < 2) continue;
        auto& g = groups.emplace_back();
        g.reserve(members.size());
        for (const uint64_t i : members) g.push_back({i, 100.0f});
    }
    return groups;
}

}  // namespace imagotwin
