#include <windows.h>

#include "engine/file_system.h"

namespace imagotwin {

namespace {

bool isDotName(const wchar_t* n) { return n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0)); }

EntryKind kindOf(const WIN32_FIND_DATAW& d) {
    // Symbolic links and junctions (mount points) are never followed; other
    // reparse points (cloud placeholders, deduplicated files) are ordinary
    // files and folders to the user.
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (d.dwReserved0 == IO_REPARSE_TAG_SYMLINK || d.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT))
        return EntryKind::Other;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::File;
}

}  // namespace

bool listFolder(const std::filesystem::path& folder,
                const std::function<void(const std::filesystem::path&, EntryKind)>& onEntry) {
    const std::filesystem::path pattern = folder / L"*";
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // empty
    bool ok = true;
    do {
        if (!isDotName(d.cFileName)) onEntry(folder / d.cFileName, kindOf(d));
        if (!FindNextFileW(h, &d)) {
            ok = GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
    } while (true);
    FindClose(h);
    return ok;
}

bool fileIdentity(const std::filesystem::path& path, FileIdentity& id) {
    // No access rights are asked for: the file may be open elsewhere, and
    // backup semantics let the same call open a folder.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    id.device = info.dwVolumeSerialNumber;
    id.file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool fileSizeAndTime(const std::filesystem::path& path, uint64_t& size, int64_t& mtime) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return false;
    uint64_t high = a.nFileSizeHigh, low = a.nFileSizeLow;
    FILETIME written = a.ftLastWriteTime;
    if (a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link answers with its own attributes; the file behind it counts.
        HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        if (!ok) return false;
        high = info.nFileSizeHigh, low = info.nFileSizeLow;
        written = info.ftLastWriteTime;
    }
    size = (high << 32) | low;
    const uint64_t t = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    mtime = int64_t(t / 10000000);
    return true;
}

}  // namespace imagotwin
