// Reading files on Linux. The path may have been replaced by something that
// is not a file since discovery: a FIFO would block open() and read() for
// good, so the file is opened without blocking and checked before reading.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/decode.h"

namespace imagotwin {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file for reading without blocking; fd stays -1 otherwise.
bool openRegularFile(const std::filesystem::path& path, Fd& f, struct stat& st) {
    do {
        f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (f.fd < 0 && errno == EINTR);
    return f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    out.clear();
    // A file too large for memory must count as unreadable, not end the worker.
    try {
        Fd f;
        struct stat st {};
        if (!openRegularFile(path, f, st)) return false;
        // Straight into `out`, sized for the file as it stands and one byte
        // more, so the end shows in the same read; a file that grows while it
        // is read makes room for itself.
        out.resize(size_t(st.st_size) + 1);
        size_t have = 0;
        for (;;) {
            if (have == out.size()) out.resize(std::max<size_t>(2 * out.size(), 4096));
            const ssize_t n = ::read(f.fd, out.data() + have, out.size() - have);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (n == 0) {
                out.resize(have);
                return true;
            }
            have += size_t(n);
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
    Fd f;
    struct stat st {};
    if (!openRegularFile(path, f, st)) return false;
    // The buffer is sized for the file as it stands (one byte more, so the
    // end shows in the same read), not for the largest chunk a caller allows:
    // a 16 MiB buffer per 400 KB photo costs more than the read itself.
    const size_t size = readBufferSize(chunkSize, uint64_t(st.st_size));
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    for (;;) {
        const ssize_t n = ::read(f.fd, buffer.get(), size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        chunk(buffer.get(), size_t(n));
    }
}

}  // namespace imagotwin
