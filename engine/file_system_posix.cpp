/*
 * POSIX form of the folder listing, file identity and size-and-time queries, built on
 * opendir/readdir and stat. Listing classifies each entry from d_type and falls back to lstat,
 * which does not follow links, so a link is never reported as a file or folder. Times are shifted
 * onto the 1601 epoch the interface uses.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/file_system.h"

namespace imagotwin {

namespace {
// Seconds from 1601-01-01 to 1970-01-01, the two epochs of file times.
constexpr int64_t kEpochDifference = 11644473600;
}  // namespace

bool listFolder(const std::filesystem::path& folder,
                const std::function<void(const std::filesystem::path&, EntryKind)>& onEntry) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells the two apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::filesystem::path p = folder / e->d_name;
        unsigned char type = e->d_type;
        // Some file systems leave d_type unknown. Anything that is neither a regular file nor a
        // folder becomes DT_LNK here and so is reported as Other.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;  // vanished since the listing
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        onEntry(p, type == DT_REG ? EntryKind::File : type == DT_DIR ? EntryKind::Directory : EntryKind::Other);
    }
    closedir(dir);
    return ok;
}

bool fileIdentity(const std::filesystem::path& path, FileIdentity& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id.device = uint64_t(st.st_dev);
    id.file = uint64_t(st.st_ino);
    return true;
}

bool fileSizeAndTime(const std::filesystem::path& path, uint64_t& size, int64_t& mtime) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    size = uint64_t(st.st_size);
    // Example: a Unix time of 0 gives 11644473600.
    mtime = int64_t(st.st_mtim.tv_sec) + kEpochDifference;
    return true;
}

}  // namespace imagotwin
