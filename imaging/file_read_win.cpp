// Reading files on Windows: a path in a folder is a file or a folder there
// (named pipes live in their own namespace), so a plain stream does.
#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "imaging/decode.h"

namespace imagotwin {

bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    out.clear();
    // A file too large for memory must count as unreadable, not end the worker.
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        // Straight into `out`, sized for the file as it stands and one byte
        // more; a file that grows while it is read makes room for itself.
        const uintmax_t size = std::filesystem::file_size(path, ec);
        out.resize(ec ? 4096 : size_t(size) + 1);
        size_t have = 0;
        for (;;) {
            if (have == out.size()) out.resize(std::max<size_t>(2 * out.size(), 4096));
            in.read(reinterpret_cast<char*>(out.data() + have), std::streamsize(out.size() - have));
            have += size_t(in.gcount());
            if (in.bad()) break;
            if (!in) {
                if (!in.eof()) break;
                out.resize(have);
                return true;
            }
        }
    } catch (...) {
    }
    out.clear();
    out.shrink_to_fit();
    return false;
}

bool readFileChunks(const std::filesystem::path& path, size_t chunkSize,
                    const std::function<void(const uint8_t* data, size_t size)>& chunk) {
    if (chunkSize == 0) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const uintmax_t fileSize = std::filesystem::file_size(path, ec);
    const size_t size = readBufferSize(chunkSize, ec ? UINT64_MAX : uint64_t(fileSize));
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    for (;;) {
        in.read(reinterpret_cast<char*>(buffer.get()), std::streamsize(size));
        const std::streamsize got = in.gcount();
        if (in.bad()) return false;
        if (got > 0) chunk(buffer.get(), size_t(got));
        if (!in) return in.eof();
    }
}

}  // namespace imagotwin
