// The byte sources a ZipReader reads from: an archive file (platform code in
// zip_file_win.cpp / zip_file_posix.cpp) or bytes in memory. Every read is
// positioned and exact, so a short file shows up as a failed read rather than
// as stale buffer contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imagotwin {

class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    // Total size in bytes.
    virtual uint64_t size() const = 0;
    // Reads exactly n bytes at pos; false when any of them is missing.
    virtual bool readAt(uint64_t pos, void* buffer, size_t n) = 0;
};

// The archive file, opened read-only with read sharing. Null on failure.
std::unique_ptr<ArchiveSource> openArchiveFile(const std::u16string& path);

// A copy of the bytes.
std::unique_ptr<ArchiveSource> memoryArchiveSource(std::vector<uint8_t> bytes);

}  // namespace imagotwin
