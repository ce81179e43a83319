// Exact-duplicate mode: a file's features are the SHA-256 digest of its
// whole contents, its size comes from the image header alone, and files group
// by equal digest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/search_types.h"
#include "engine/sha256.h"

namespace imagotwin {

// Width and height from the header of the bytes (0 and 0 when no decoder
// understands it) and the digest of all bytes.
void analyseExactBytes(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height,
                       Sha256Digest& digest);

// The same for a file too large to hold in memory: the digest is computed
// chunk by chunk and the header probe sees the first headerBytes bytes.
// false when the file cannot be read to its end.
bool analyseExactFile(const std::filesystem::path& path, size_t headerBytes, int32_t& width,
                      int32_t& height, Sha256Digest& digest);

// One group per digest shared by two or more images, members in ascending
// index with similarity 100; groups in ascending (unsigned byte-wise) digest
// order.
std::vector<std::vector<GroupMember>> groupByDigest(const std::vector<std::vector<uint8_t>>& digests);

}  // namespace imagotwin
