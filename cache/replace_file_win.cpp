/*
 * Provides the Windows side of replace_detail. HANDLEs travel as intptr_t, and Win32 errors are
 * mapped to portable codes for the cases that callers compare. Each open asks for write access and
 * lets other programs only read while it is open.
 */
#include <windows.h>

#include "cache/replace_file.h"

namespace imagotwin::replace_detail {

namespace {

// The few conditions callers tell apart become portable codes; the rest keep
// the system's code and message.
std::error_code errorFrom(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
    case ERROR_WRITE_PROTECT: return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_FILE_EXISTS:
    // Both map to file_exists so the temporary-name loop in ReplacingFile::open retries on either
    // one.
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    default: return std::error_code(int(err), std::system_category());
    }
}

HANDLE toHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool openWith(const std::filesystem::path& path, DWORD disposition, intptr_t& handle, std::error_code& ec) {
    // FILE_SHARE_READ lets readers open the file while it is being written but refuses any other
    // writer.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = errorFrom(GetLastError());
        return false;
    }
    handle = reinterpret_cast<intptr_t>(h);
    return true;
}

}  // namespace

bool createNew(const std::filesystem::path& path, intptr_t& handle, std::error_code& ec) {
    // CREATE_NEW fails when the name already exists, and that clash is what moves
    // ReplacingFile::open on to the next serial.
    return openWith(path, CREATE_NEW, handle, ec);
}

bool openExisting(const std::filesystem::path& path, intptr_t& handle, std::error_code& ec) {
    // Devices such as NUL cannot be truncated; they take the bytes as they are.
    if (openWith(path, TRUNCATE_EXISTING, handle, ec)) return true;
    ec.clear();
    // ec is reset so that only the error of the second attempt is reported.
    return openWith(path, OPEN_EXISTING, handle, ec);
}

bool writable(const std::filesystem::path& path, std::error_code& ec) {
    // INVALID_FILE_ATTRIBUTES, as for a file that cannot be queried, counts as writable; only the
    // read-only attribute refuses.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ec = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    return true;
}

bool writeAll(intptr_t handle, const char* data, size_t size, std::error_code& ec) {
    while (size > 0) {
        // WriteFile takes a 32-bit length, so large blocks are written in pieces of at most
        // 0x40000000 bytes (1 GiB).
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(toHandle(handle), data, chunk, &written, nullptr)) {
            ec = errorFrom(GetLastError());
            return false;
        }
        // Advances by the amount actually written, so a partial write carries on from where it
        // stopped.
        data += written;
        size -= written;
    }
    return true;
}

bool closeHandle(intptr_t handle, std::error_code& ec) {
    if (!CloseHandle(toHandle(handle))) {
        ec = errorFrom(GetLastError());
        return false;
    }
    return true;
}

bool replaceTarget(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    // Another program reading the old file keeps it open for a moment and the
    // replace is refused meanwhile: wait a little rather than give up.
    for (int attempt = 0;; ++attempt) {
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move has actually been made
        // on disk.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD err = GetLastError();
        // Only access-denied and sharing-violation errors are retried, up to 80 times 25 ms apart,
        // about two seconds in all; any other error fails at once.
        if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt >= 80) {
            ec = errorFrom(err);
            return false;
        }
        Sleep(25);
    }
}

void removeQuietly(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

uint64_t processId() { return GetCurrentProcessId(); }

}  // namespace imagotwin::replace_detail
