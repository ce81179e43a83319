// Windows side of the file actions: the shell's recycle bin, a rename that
// never replaces, and system message texts.
#include "results/file_ops.h"

#include <windows.h>
#include <shellapi.h>

#include "common/utf.h"

namespace imagotwin {

namespace fs = std::filesystem;

std::string systemErrorText(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return ec.message();
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(ec.value()), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n == 0 || !buf) return "Error " + std::to_string(ec.value());
    std::wstring text(buf, n);
    LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return wideToUtf8(text, LoneSurrogates::Replace);
}

bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail,
    // and without MOVEFILE_COPY_ALLOWED another volume does too (the caller
    // copies then).
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
        ec = std::make_error_code(std::errc::file_exists);
    else if (err == ERROR_NOT_SAME_DEVICE)
        ec = std::make_error_code(std::errc::cross_device_link);
    else
        ec = std::error_code(int(err), std::system_category());
    return false;
}

FileActionResult recycleFile(const fs::path& file) {
    FileActionResult r;
    std::error_code ec;
    const fs::path full = fs::absolute(file, ec);
    if (ec) {
        r.error = systemErrorText(ec);
        return r;
    }
    // The shell takes a list of names, each ended by a zero, the list by another.
    std::wstring from = full.native();
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    const int rc = SHFileOperationW(&op);
    if (rc == 0 && !op.fAnyOperationsAborted) {
        r.ok = true;
        return r;
    }
    r.error = "SHFileOperation failed (code " + std::to_string(rc) + ")";
    return r;
}

}  // namespace imagotwin
