// Writing a whole file so that readers and other writers see the old
// contents or the new, never a part and never nothing: the bytes go to a
// temporary file beside the target, under a name no other writer uses, which
// then replaces the target in one step (rename on Linux, MoveFileExW with
// replace on Windows). The old file is never deleted first, so two programs
// saving one file at once leave one complete file, and a full disk leaves the
// previous one as it was.
//
//   ReplacingFile out("results.json");
//   std::error_code ec;
//   if (!out.open(ec) || !out.write(text.data(), text.size()) || !out.commit(ec)) report(ec);
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace imagotwin {

class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path target);
    // Removes the temporary file unless commit succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file. Fails with is_a_directory when the target
    // is a folder and with permission_denied when it is a read-only file. A target that is a device or a pipe (/dev/stdout) cannot be
    // replaced and is written in place; a link to a file has the file behind
    // it replaced, the link stays.
    bool open(std::error_code& ec);
    // false once any write failed; the first error is kept for commit.
    bool write(const void* data, size_t size);
    // Writes what is buffered, closes and puts the file in place of the
    // target. On failure the target is unchanged and the temporary file gone.
    bool commit(std::error_code& ec);

    // The temporary file while open, for tests.
    const std::filesystem::path& temporaryPath() const { return temp_; }

private:
    bool flushBuffer();
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;  // empty when writing in place
    intptr_t handle_ = -1;
    bool open_ = false;
    std::string buffer_;
    std::error_code error_;
};

namespace replace_detail {
// Platform part: -1 is "no handle" on both platforms.
bool createNew(const std::filesystem::path& path, intptr_t& handle, std::error_code& ec);
bool openExisting(const std::filesystem::path& path, intptr_t& handle, std::error_code& ec);
// false (permission_denied) when the existing file at path is read-only to
// us: replacing it through a rename would bypass that.
bool writable(const std::filesystem::path& path, std::error_code& ec);
bool writeAll(intptr_t handle, const char* data, size_t size, std::error_code& ec);
bool closeHandle(intptr_t handle, std::error_code& ec);
bool replaceTarget(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
void removeQuietly(const std::filesystem::path& path);
uint64_t processId();
}  // namespace replace_detail

}  // namespace imagotwin
