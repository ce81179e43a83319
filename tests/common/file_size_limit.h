// Makes writes beyond a size fail the way a full disk does, for the current
// process and the lifetime of the object: the tests of "a failed write keeps
// the previous file" need no small file system. Linux only (RLIMIT_FSIZE).
#pragma once

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>

namespace imagotwin::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Without this the process would be killed instead of seeing EFBIG.
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

}  // namespace imagotwin::testing
#endif
