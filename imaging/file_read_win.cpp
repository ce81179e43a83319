// Reading files on Windows: a path in a folder is a file or a folder there
// (named pipes live in their own namespace), so a plain stream does.
#include <fstream>
#include <memory>

#include "imaging/decode.h"

namespace imagotwin {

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
