// File access of the ZIP reader on Windows.
#include "zip/zip_file.h"
#include "zip/zip_source.h"

#include <windows.h>

namespace imagotwin {
namespace {

// Reinterprets the char16_t data as wchar_t, which is also 16-bit UTF-16 on Windows. The pointer
// is only valid while s lives.
const wchar_t* wide(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Owns the handle and closes it on destruction. Unlike pread, each read here is a seek followed by
// ReadFile on the handle's single shared file position.
class WinArchiveFile final : public ArchiveSource {
public:
    WinArchiveFile(HANDLE h, uint64_t size) : h_(h), size_(size) {}
    ~WinArchiveFile() override { CloseHandle(h_); }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t pos, void* buffer, size_t n) override {
        // Same overflow-free bound check as the POSIX reader: the range must end within the size
        // recorded at open.
        if (pos > size_ || n > size_ - pos) return false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(pos);
        if (!SetFilePointerEx(h_, at, nullptr, FILE_BEGIN)) return false;
        auto* p = static_cast<uint8_t*>(buffer);
        while (n > 0) {
            // Reads at most 1 GiB (0x40000000) per call so the count fits a DWORD, and a 3 GiB
            // request takes three rounds. A zero count means the file ended before the recorded
            // size, and that fails the read.
            const DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
            DWORD got = 0;
            if (!ReadFile(h_, p, want, &got, nullptr) || got == 0) return false;
            p += got;
            n -= got;
        }
        return true;
    }

private:
    HANDLE h_;
    uint64_t size_;
};

// FILETIME stores the 64-bit tick count as two 32-bit halves, low and high.
FILETIME toFileTime(uint64_t t) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}

}  // namespace

std::unique_ptr<ArchiveSource> openArchiveFile(const std::u16string& path) {
    // FILE_SHARE_READ lets other readers open the archive while it is held but refuses writers.
    // OPEN_EXISTING never creates a file.
    HANDLE h = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    // A size that cannot be read, or a negative one, closes the handle and yields null.
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<WinArchiveFile>(h, static_cast<uint64_t>(size.QuadPart));
}

namespace zipfs {

std::unique_ptr<OutputFile> OutputFile::create(const std::u16string& path, uint32_t attributes) {
    // Keeps only the read-only, hidden, system and archive bits of the caller's value, so 0x11
    // becomes 0x01. An empty set becomes FILE_ATTRIBUTE_NORMAL, which CreateFileW expects on its
    // own.
    DWORD attrs = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    // CREATE_ALWAYS replaces an existing file. Share mode 0 keeps any other open out until the
    // handle is closed.
    HANDLE h = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attrs, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // The HANDLE is stored as intptr_t. INVALID_HANDLE_VALUE is -1, so -1 doubles as the closed
    // marker tested by write, setTimes and close.
    return std::unique_ptr<OutputFile>(new OutputFile(reinterpret_cast<intptr_t>(h)));
}

OutputFile::~OutputFile() {
    close();
}

bool OutputFile::write(const void* data, size_t size) {
    if (handle_ == -1) return false;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Writes in chunks of at most 1 GiB so each length fits a DWORD. A zero count stops the
        // loop with false, since no further progress would come.
        const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(h, p, want, &put, nullptr) || put == 0) return false;
        p += put;
        size -= put;
    }
    return true;
}

bool OutputFile::setTimes(uint64_t creation, uint64_t access, uint64_t write) {
    if (handle_ == -1) return false;
    // Unlike the POSIX side, all three times are applied, creation included.
    const FILETIME c = toFileTime(creation), a = toFileTime(access), w = toFileTime(write);
    return SetFileTime(reinterpret_cast<HANDLE>(handle_), &c, &a, &w) != 0;
}

void OutputFile::close() {
    // The reset to -1 makes a repeated close and the destructor harmless.
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = -1;
    }
}

bool pathExists(const std::u16string& path) {
    // A path whose attributes can be read exists, whether it is a file or a folder.
    return GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
}

bool createFolder(const std::u16string& path) {
    return CreateDirectoryW(wide(path), nullptr) != 0;
}

bool deleteFile(const std::u16string& path) {
    // A read-only entry is created read-only; clear that so it can go.
    SetFileAttributesW(wide(path), FILE_ATTRIBUTE_NORMAL);
    // A failure of the attribute reset above is ignored, and DeleteFileW alone decides the result.
    return DeleteFileW(wide(path)) != 0;
}

std::u16string currentFolder() {
    wchar_t buf[260];
    // The buffer holds 260 units but 259 are offered. A path that fits returns its length without
    // the terminator, at most 258. A longer one returns the size it needs, at least 260, which the
    // n >= 259 test rejects.
    const DWORD n = GetCurrentDirectoryW(259, buf);
    if (n == 0 || n >= 259) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buf), n);
}

bool localTimeToFileTime(int year, int month, int day, int hour, int minute, int second,
                         uint64_t& fileTime) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    FILETIME local, utc;
    // SystemTimeToFileTime refuses a date the calendar lacks. LocalFileTimeToFileTime then shifts
    // the local time to UTC.
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return false;
    // Joins the two 32-bit halves back into one 64-bit tick count.
    fileTime = (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    return true;
}

}  // namespace zipfs
}  // namespace imagotwin
