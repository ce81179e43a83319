#include "engine/exact.h"

#include <climits>
#include <fstream>
#include <map>
#include <string>

#include "imaging/decode.h"
#include "stb_image.h"  // declarations only; the implementation lives in imaging

namespace imagotwin {

namespace {

void probeHeader(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    int w = 0, h = 0, channels = 0;
    if (!bytes.empty() && bytes.size() <= size_t(INT_MAX) &&
        stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels) != 0) {
        width = w;
        height = h;
        return;
    }
    int32_t pw = 0, ph = 0;
    if (probeSize(bytes, pw, ph) && pw != 0 && ph != 0) {
        width = pw;
        height = ph;
    }
}

}  // namespace

void analyseExactBytes(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height,
                       Sha256Digest& digest) {
    probeHeader(bytes, width, height);
    digest = sha256(bytes.data(), bytes.size());
}

bool analyseExactFile(const std::filesystem::path& path, size_t headerBytes, int32_t& width,
                      int32_t& height, Sha256Digest& digest) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) return false;
    constexpr size_t kChunk = size_t(1) << 20;
    std::vector<uint8_t> header;
    std::vector<uint8_t> chunk(kChunk);
    Sha256 hash;
    for (;;) {
        in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(kChunk));
        const std::streamsize got = in.gcount();
        if (in.bad()) return false;
        if (got <= 0) break;
        hash.update(chunk.data(), size_t(got));
        if (header.size() < headerBytes) {
            const size_t take = std::min(size_t(got), headerBytes - header.size());
            header.insert(header.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(take));
        }
    }
    probeHeader(header, width, height);
    digest = hash.finish();
    return true;
}

std::vector<std::vector<GroupMember>> groupByDigest(const std::vector<std::vector<uint8_t>>& digests) {
    // std::string orders its bytes as unsigned values, a prefix first.
    std::map<std::string, std::vector<uint64_t>> byDigest;
    for (size_t i = 0; i < digests.size(); ++i)
        byDigest[std::string(digests[i].begin(), digests[i].end())].push_back(i);
    std::vector<std::vector<GroupMember>> groups;
    for (const auto& [digest, members] : byDigest) {
        if (members.size() < 2) continue;
        auto& g = groups.emplace_back();
        g.reserve(members.size());
        for (const uint64_t i : members) g.push_back({i, 100.0f});
    }
    return groups;
}

}  // namespace imagotwin
