// The few file-system calls the engine needs beyond std::filesystem, behind
// one small interface: listing a folder with the entry kinds that decide
// whether a walk takes or enters an entry, and the size and last-write time
// of a file in one call, and the identity of a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace imagotwin {

enum class EntryKind {
    File,       // a regular file
    Directory,  // a real folder (not a link or junction to one)
    Other,      // links, junctions, devices, sockets: never taken, never entered
};

// Calls onEntry for every entry of folder ("." and ".." excluded) with the
// path folder / name. Returns false when the folder cannot be opened or the
// listing breaks off; the entries reported before stay reported.
bool listFolder(const std::filesystem::path& folder,
                const std::function<void(const std::filesystem::path&, EntryKind)>& onEntry);

// What tells two names of one file apart from two files: the device and
// inode on Linux, the volume serial number and file index on Windows. Other
// spellings, letter case, short names, links and hard links of one file all
// give the same identity.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder at path (links followed). false when it
// cannot be queried.
bool fileIdentity(const std::filesystem::path& path, FileIdentity& id);

// Size in bytes and last-write time in whole seconds since 1601-01-01 UTC of
// the file at path (links followed). false when the file cannot be queried.
bool fileSizeAndTime(const std::filesystem::path& path, uint64_t& size, int64_t& mtime);

}  // namespace imagotwin
