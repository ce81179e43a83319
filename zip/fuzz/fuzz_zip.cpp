// Opens outside bytes as an archive and lists, reads and extracts its
// entries: every path of the reader must end in a status, never in a crash,
// an overrun or unbounded memory.
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "zip/zip_reader.h"

namespace {

std::filesystem::path scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        auto p = std::filesystem::temp_directory_path(ec) /
                 ("fuzz_zip_" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(p, ec);
        return p;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imagotwin;
    auto zip = ZipReader::Open(memoryArchiveSource(std::vector<uint8_t>(data, data + size)));
    if (!zip) return 0;
    ArchiveEntryInfo info;
    zip->GetEntry(-1, info);
    const int32_t count = info.index < 64 ? info.index : 64;
    std::vector<uint8_t> buffer(4096);
    for (int32_t i = 0; i < count; ++i) {
        if (zip->GetEntry(i, info) != ZipStatus::Ok) continue;
        if (zip->OpenEntry(nullptr) == EntryStatus::Ok) {
            // Bounded: a bomb must stop at the declared size, which may
            // itself be huge, so the harness stops on its own as well.
            for (int reads = 0; reads < 256; ++reads) {
                bool atEnd = false;
                const int n = zip->ReadEntry(buffer.data(), static_cast<uint32_t>(buffer.size()), atEnd);
                if (n <= 0 || atEnd) break;
            }
            zip->CloseEntry();
        }
        // Extraction writes; only small entries, into one fixed file.
        if (i < 4 && info.uncompressedSize >= 0 && info.uncompressedSize < (1 << 20))
            zip->ExtractEntry(i, scratchFolder() / "entry");
    }
    zip->GetEntry(0, info);  // back to the start of the directory
    zip->Close();
    zip->Close();
    return 0;
}
