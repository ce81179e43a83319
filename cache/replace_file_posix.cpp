/*
 * Provides the POSIX side of replace_detail, with file descriptors carried in intptr_t handles and
 * errno turned into generic error codes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cache/replace_file.h"

namespace imagotwin::replace_detail {

namespace {
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }
}  // namespace

bool createNew(const std::filesystem::path& path, intptr_t& handle, std::error_code& ec) {
    // O_EXCL makes creation fail with EEXIST when the name is taken, which tells
    // ReplacingFile::open to try the next serial; the umask narrows the 0666 mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    handle = fd;
    return true;
}

bool openExisting(const std::filesystem::path& path, intptr_t& handle, std::error_code& ec) {
    // Without O_CREAT, since this is used only for a target that already exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    handle = fd;
    return true;
}

bool writable(const std::filesystem::path& path, std::error_code& ec) {
    // access checks against the real user and group ids.
    if (::access(path.c_str(), W_OK) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

bool writeAll(intptr_t handle, const char* data, size_t size, std::error_code& ec) {
    while (size > 0) {
        // A short write leaves the rest for the next pass, and an interrupted call is simply
        // repeated.
        const ssize_t n = ::write(int(handle), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool closeHandle(intptr_t handle, std::error_code& ec) {
    // Some file systems report a failed write only here.
    if (::close(int(handle)) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

bool replaceTarget(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    // Within one file system rename replaces an existing target in a single step, and the
    // temporary file is always created in the target's own folder.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

void removeQuietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

uint64_t processId() { return uint64_t(::getpid()); }

}  // namespace imagotwin::replace_detail
