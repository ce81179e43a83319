/*
 * Carries out the write-then-replace sequence on top of the platform functions in replace_detail.
 * open chooses between two modes: a temporary file beside the target, or, for a target that exists
 * but is neither a regular file nor a folder, writing straight into it. write gathers bytes in a
 * 64 KiB buffer, and the first failure is kept in error_ so later calls fail too. commit flushes,
 * closes and moves the file into place; every failure path, and the destructor, go through
 * discard, which closes the handle and deletes the temporary file.
 */
#include "cache/replace_file.h"

#include <atomic>

namespace imagotwin {

namespace fs = std::filesystem;

namespace {
constexpr size_t kBufferBytes = 1 << 16;
}  // namespace

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (open_) {
        std::error_code ignored;
        replace_detail::closeHandle(handle_, ignored);
        open_ = false;
    }
    if (!temp_.empty()) replace_detail::removeQuietly(temp_);
    temp_.clear();
}

bool ReplacingFile::open(std::error_code& ec) {
    ec.clear();
    const fs::file_status st = fs::status(target_, ec);
    // A missing target is fine; any other status error stops before anything is created.
    if (ec && st.type() != fs::file_type::not_found) return false;
    ec.clear();
    if (st.type() == fs::file_type::directory) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::regular) {
        // Devices and pipes cannot be renamed over, so they are opened and written in place, and
        // temp_ stays empty.
        open_ = replace_detail::openExisting(target_, handle_, ec);
        return open_;
    }
    // Through a link the file behind it is replaced, not the link.
    if (fs::is_symlink(fs::symlink_status(target_, ec))) {
        const fs::path real = fs::canonical(target_, ec);
        if (!ec) target_ = real;
    }
    ec.clear();
    // Only an existing regular file is checked for write access; a new target needs no check.
    if (st.type() == fs::file_type::regular && !replace_detail::writable(target_, ec)) return false;
    // Shared by every instance in the process, so two saves to one target within one process never
    // pick the same name.
    static std::atomic<uint64_t> serial{0};
    const fs::path folder = target_.parent_path();
    // ".NAME.PID-N.tmp": the process id and a counter keep writers apart.
    fs::path stem(".");
    stem += target_.filename();
    stem += "." + std::to_string(replace_detail::processId()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path leaf = stem;
        leaf += std::to_string(serial.fetch_add(1)) + ".tmp";
        fs::path temp = folder / leaf;
        if (replace_detail::createNew(temp, handle_, ec)) {
            temp_ = std::move(temp);
            open_ = true;
            return true;
        }
        // Only a name clash is retried, with the next serial number; any other error ends open,
        // and so do 100 clashes in a row.
        if (ec != std::errc::file_exists) return false;
    }
    return false;
}

bool ReplacingFile::flushBuffer() {
    if (error_ || buffer_.empty()) return !error_;
    std::error_code ec;
    if (!replace_detail::writeAll(handle_, buffer_.data(), buffer_.size(), ec)) error_ = ec;
    buffer_.clear();
    return !error_;
}

bool ReplacingFile::write(const void* data, size_t size) {
    if (!open_ || error_) return false;
    const char* bytes = static_cast<const char*>(data);
    // Example: with 60000 bytes buffered, 6000 more would make 66000, over 65536, so the buffer is
    // flushed and the 6000 bytes start a new one.
    if (buffer_.size() + size <= kBufferBytes) {
        buffer_.append(bytes, size);
        return true;
    }
    if (!flushBuffer()) return false;
    // A block at least as large as the buffer goes straight to the file and is not copied.
    if (size >= kBufferBytes) {
        std::error_code ec;
        if (!replace_detail::writeAll(handle_, bytes, size, ec)) error_ = ec;
        return !error_;
    }
    buffer_.append(bytes, size);
    return true;
}

bool ReplacingFile::commit(std::error_code& ec) {
    ec.clear();
    if (!open_) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // Any failure is recorded in error_, which is checked below together with the result of
    // closing.
    flushBuffer();
    std::error_code closeEc;
    const bool closed = replace_detail::closeHandle(handle_, closeEc);
    open_ = false;
    // The handle is already closed at this point, so discard only removes the temporary file.
    if (error_ || !closed) {
        ec = error_ ? error_ : closeEc;
        discard();
        return false;
    }
    if (temp_.empty()) return true;  // written in place
    if (!replace_detail::replaceTarget(temp_, target_, ec)) {
        discard();
        return false;
    }
    // Cleared so that the destructor's discard does not delete the file that now sits at the
    // target path.
    temp_.clear();
    return true;
}

}  // namespace imagotwin
