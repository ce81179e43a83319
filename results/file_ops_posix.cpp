// Linux side of the file actions. "Recycle" moves the file into the home
// trash that desktops share: the file goes to Trash/files/NAME and a
// Trash/info/NAME.trashinfo records where it came from, so a file manager can
// restore it.
#include "results/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imagotwin {

namespace fs = std::filesystem;

std::string systemErrorText(const std::error_code& ec) { return ec.message(); }

bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without RENAME_NOREPLACE: a hard link fails on an
        // existing target, then the old name goes.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return true;
            err = errno;
            ::unlink(to.c_str());
        } else {
            err = errno;
            if (err == EPERM || err == ENOTSUP) {
                // No hard links either (some network and FAT file systems):
                // test and rename is the best left.
                struct stat st;
                if (::lstat(to.c_str(), &st) == 0) {
                    err = EEXIST;
                } else if (::rename(from.c_str(), to.c_str()) == 0) {
                    return true;
                } else {
                    err = errno;
                }
            }
        }
    }
    ec = std::error_code(err, std::generic_category());
    return false;
}

namespace {

// The trash's Path key holds the absolute path URL-escaped.
std::string escapeTrashPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool trashFolder(fs::path& out) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        out = fs::path(data) / "Trash";
        return true;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        out = fs::path(home) / ".local" / "share" / "Trash";
        return true;
    }
    return false;
}

bool makePrivateDir(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    fs::create_directories(dir.parent_path(), ec);
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

FileActionResult recycleFile(const fs::path& file) {
    FileActionResult r;
    std::error_code ec;
    const fs::path source = fs::absolute(file, ec).lexically_normal();
    struct stat st;
    if (ec || ::lstat(source.c_str(), &st) != 0) {
        r.error = systemErrorText(ec ? ec : std::error_code(errno, std::generic_category()));
        return r;
    }
    fs::path trash;
    if (!trashFolder(trash)) {
        r.error = "No trash folder: neither XDG_DATA_HOME nor HOME is set";
        return r;
    }
    const fs::path filesDir = trash / "files";
    const fs::path infoDir = trash / "info";
    if (!makePrivateDir(trash) || !makePrivateDir(filesDir) || !makePrivateDir(infoDir)) {
        r.error = systemErrorText(std::error_code(errno, std::generic_category()));
        return r;
    }

    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info = "[Trash Info]\nPath=" + escapeTrashPath(source.native()) +
                             "\nDeletionDate=" + date + "\n";

    const std::string name = source.filename().native();
    for (size_t n = 1; n < 100000; ++n) {
        const std::string candidate = n > 1 ? numberedFileName(name, n).native() : name;
        // The info file is created first and exclusively: it reserves the name
        // against another program trashing a file of the same name.
        const fs::path infoPath = infoDir / (candidate + ".trashinfo");
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            r.error = systemErrorText(std::error_code(errno, std::generic_category()));
            return r;
        }
        const ssize_t written = ::write(fd, info.data(), info.size());
        const bool closed = ::close(fd) == 0;
        if (written != ssize_t(info.size()) || !closed) {
            const int err = written < 0 || !closed ? errno : EIO;
            ::unlink(infoPath.c_str());
            r.error = systemErrorText(std::error_code(err, std::generic_category()));
            return r;
        }
        const fs::path target = filesDir / candidate;
        if (renameNoReplace(source, target, ec)) {
            r.ok = true;
            r.newPath = target;
            return r;
        }
        ::unlink(infoPath.c_str());
        if (ec == std::errc::file_exists) continue;
        if (ec == std::errc::cross_device_link)
            r.error = "The trash is on another file system; the file was left in place";
        else
            r.error = systemErrorText(ec);
        return r;
    }
    r.error = systemErrorText(std::make_error_code(std::errc::file_exists));
    return r;
}

}  // namespace imagotwin
