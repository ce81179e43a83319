// Reading files on Linux. The path may have been replaced by something that
// is not a file since discovery: a FIFO would block open() and read() for
// good, so the file is opened without blocking and checked before reading.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "imaging/decode.h"

namespace imagotwin {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool readFileChunks(const std::filesystem::path& path, size_t chunkSize,
                    const std::function<void(const uint8_t* data, size_t size)>& chunk) {
    if (chunkSize == 0) return false;
    Fd f;
    do {
        f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (f.fd < 0 && errno == EINTR);
    if (f.fd < 0) return false;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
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
