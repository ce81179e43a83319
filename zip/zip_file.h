// File system calls of the ZIP reader, one implementation per platform.
// Paths are UTF-16; the POSIX side converts them to UTF-8 and reads "\" as a
// separator, so that archive names behave the same on both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace imagotwin::zipfs {

// A file being written by ExtractEntry, created with CREATE_ALWAYS semantics.
class OutputFile {
public:
    // attributes: Windows bits (read-only 0x01, hidden 0x02, system 0x04,
    // archive 0x20). Null when the file cannot be created.
    static std::unique_ptr<OutputFile> create(const std::u16string& path, uint32_t attributes);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool write(const void* data, size_t size);
    // FILETIME values; on POSIX the creation time cannot be set and is ignored.
    bool setTimes(uint64_t creation, uint64_t access, uint64_t write);
    void close();

private:
    explicit OutputFile(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

bool pathExists(const std::u16string& path);
bool createFolder(const std::u16string& path);
bool deleteFile(const std::u16string& path);
// The current folder, or an empty string when it cannot be read.
std::u16string currentFolder();

// Broken-down DOS time taken as local time, to a UTC FILETIME. False for a
// date the calendar does not have.
bool localTimeToFileTime(int year, int month, int day, int hour, int minute, int second,
                         uint64_t& fileTime);

}  // namespace imagotwin::zipfs
