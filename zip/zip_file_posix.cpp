// File access of the ZIP reader on POSIX systems. UTF-16 paths become UTF-8,
// and "\" is read as a separator like on Windows.
#include "zip/zip_file.h"
#include "zip/zip_names.h"
#include "zip/zip_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace imagotwin {
namespace {

// Converts the UTF-16 path to UTF-8 and turns every backslash into a slash, so u"out\\a.txt" opens
// "out/a.txt". A slash byte never occurs inside a multibyte UTF-8 sequence, so only real
// separators are changed.
std::string nativePath(const std::u16string& path) {
    std::string s = utf16ToUtf8(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Archive source over a descriptor it owns and closes on destruction. The size is taken once from
// fstat at open and never re-read.
class PosixArchiveFile final : public ArchiveSource {
public:
    PosixArchiveFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~PosixArchiveFile() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t pos, void* buffer, size_t n) override {
        // Rejects a range past the recorded size before reading. It is written as n > size_ - pos
        // so pos + n cannot overflow: size 100, pos 90, n 20 gives 20 > 10, so false.
        if (pos > size_ || n > size_ - pos) return false;
        auto* p = static_cast<uint8_t*>(buffer);
        while (n > 0) {
            // pread reads at an absolute offset and leaves the file position alone. The loop
            // continues after short reads, retries on EINTR, and fails on an error or a zero
            // return, meaning the file ended before the recorded size.
            const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            pos += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_;
};

// FILETIME counts 100 ns ticks since 1601. The 1601-to-1970 difference is subtracted and the rest
// split into seconds and nanoseconds: kEpochDiff + 15,000,000 gives 1 s and 500,000,000 ns. Any
// earlier value becomes the 1970 epoch.
timespec toTimespec(uint64_t fileTime) {
    constexpr uint64_t kEpochDiff = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
    timespec ts{};
    if (fileTime < kEpochDiff) return ts;
    const uint64_t t = fileTime - kEpochDiff;
    ts.tv_sec = static_cast<time_t>(t / 10000000ULL);
    ts.tv_nsec = static_cast<long>((t % 10000000ULL) * 100);
    return ts;
}

}  // namespace

std::unique_ptr<ArchiveSource> openArchiveFile(const std::u16string& path) {
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Only a regular file is accepted. A folder or device has its descriptor closed and yields
    // null.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixArchiveFile>(fd, static_cast<uint64_t>(st.st_size));
}

namespace zipfs {

std::unique_ptr<OutputFile> OutputFile::create(const std::u16string& path, uint32_t attributes) {
    // Only the read-only bit (0x01) has an effect: it selects 0444 instead of 0644, still reduced
    // by the umask. The hidden, system and archive bits are dropped. The mode only applies when
    // the file is newly created, and O_TRUNC empties an existing one.
    const mode_t mode = (attributes & 0x01u) ? 0444 : 0644;
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

OutputFile::~OutputFile() {
    close();
}

bool OutputFile::write(const void* data, size_t size) {
    if (handle_ < 0) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // write may store fewer bytes than asked, so the loop advances by what was stored. It
        // retries on EINTR and gives up on an error or a zero return.
        const ssize_t put = ::write(static_cast<int>(handle_), p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// The creation time is dropped. futimens takes access then modification time and acts on the open
// descriptor, not on the path.
bool OutputFile::setTimes(uint64_t, uint64_t access, uint64_t write) {
    if (handle_ < 0) return false;
    const timespec times[2] = {toTimespec(access), toTimespec(write)};
    return ::futimens(static_cast<int>(handle_), times) == 0;
}

void OutputFile::close() {
    // Resetting to -1 makes a second close, or the destructor after an explicit close, do nothing.
    // It also makes write and setTimes return false.
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

bool pathExists(const std::u16string& path) {
    struct stat st {};
    // True for a file or a folder alike. stat follows symbolic links, so a dangling link counts as
    // absent.
    return ::stat(nativePath(path).c_str(), &st) == 0;
}

bool createFolder(const std::u16string& path) {
    // New folders get 0755 before the umask. This fails when the path already exists, which
    // makeFolders avoids by asking pathExists first.
    return ::mkdir(nativePath(path).c_str(), 0755) == 0;
}

bool deleteFile(const std::u16string& path) {
    return ::unlink(nativePath(path).c_str()) == 0;
}

std::u16string currentFolder() {
    std::vector<char> buf(4096);
    // A working folder that does not fit 4,096 bytes with its terminator makes getcwd fail, and
    // the result is empty.
    if (!::getcwd(buf.data(), buf.size())) return {};
    const std::string s(buf.data());
    return utf8ToUtf16(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// mktime reads the fields as local time, and tm_isdst = -1 lets it choose daylight saving. The
// Unix seconds plus 11,644,473,600 (1601 to 1970), times 10^7, give ticks: t = 0 yields
// 116,444,736,000,000,000. Callers check the calendar first, since mktime would otherwise roll 31
// April over to 1 May.
bool localTimeToFileTime(int year, int month, int day, int hour, int minute, int second,
                         uint64_t& fileTime) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    fileTime = (static_cast<uint64_t>(static_cast<int64_t>(t) + 11644473600LL)) * 10000000ULL;
    return true;
}

}  // namespace zipfs
}  // namespace imagotwin
