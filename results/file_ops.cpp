#include "results/file_ops.h"

#include "engine/file_system.h"
#include "common/path_text.h"

namespace imagotwin {

namespace fs = std::filesystem;

namespace {

bool somethingAt(const fs::path& p) {
    std::error_code ec;
    // A dangling link is something too: it must not be replaced.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec) return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
    return st.type() != fs::file_type::not_found;
}

// True when the file exists and already lies in folder (compared by
// identity, so other spellings of the folder count too).
bool alreadyIn(const fs::path& file, const fs::path& folder) {
    FileIdentity fileId, parentId, folderId;
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return fileIdentity(file, fileId) && fileIdentity(parent, parentId) && fileIdentity(folder, folderId) &&
           parentId == folderId;
}

}  // namespace

fs::path numberedFileName(const fs::path& fileName, size_t n) {
    fs::path out = fileName.stem();
    out += "_" + std::to_string(n);
    out += fileName.extension();
    return out;
}

fs::path collisionFreeTarget(const fs::path& folder, const fs::path& fileName) {
    fs::path target = folder / fileName;
    for (size_t n = 2; somethingAt(target); ++n) target = folder / numberedFileName(fileName, n);
    return target;
}

bool copyAcrossVolumes(const fs::path& file, const fs::path& target, std::error_code& ec) {
    // Never over an existing file; the copy is created exclusively, so
    // whatever stands at target after another failure is our partial copy.
    if (!fs::copy_file(file, target, fs::copy_options::none, ec)) {
        if (ec != std::errc::file_exists) {
            std::error_code ignored;
            fs::remove(target, ignored);
        }
        return false;
    }
    std::error_code timeEc;
    const auto when = fs::last_write_time(file, timeEc);
    if (!timeEc) fs::last_write_time(target, when, timeEc);
    return true;
}

FileActionResult moveFileToFolder(const fs::path& file, const fs::path& folder) {
    FileActionResult r;
    if (alreadyIn(file, folder)) {
        // Renaming it to name_2 beside itself would only look like a move.
        r.skipped = true;
        return r;
    }
    const fs::path name = file.filename();
    std::error_code ec;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path target = collisionFreeTarget(folder, name);
        if (renameNoReplace(file, target, ec)) {
            r.ok = true;
            r.newPath = target;
            return r;
        }
        // Someone else took the name between the test and the rename: next one.
        if (ec == std::errc::file_exists) continue;
        if (ec != std::errc::cross_device_link) {
            r.error = systemErrorText(ec);
            return r;
        }
        // Another volume: copy, then remove the source.
        if (!copyAcrossVolumes(file, target, ec)) {
            if (ec == std::errc::file_exists) continue;
            r.error = systemErrorText(ec);
            return r;
        }
        if (!fs::remove(file, ec)) {
            if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
            std::error_code ignored;
            fs::remove(target, ignored);
            r.error = systemErrorText(ec);
            return r;
        }
        r.ok = true;
        r.newPath = target;
        return r;
    }
    r.error = systemErrorText(std::make_error_code(std::errc::file_exists));
    return r;
}

FileActionResult deleteFilePermanently(const fs::path& file) {
    FileActionResult r;
    std::error_code ec;
    if (fs::remove(file, ec)) {
        r.ok = true;
        return r;
    }
    r.error = ec ? systemErrorText(ec) : std::string("File not found");
    return r;
}

ActionReport runFileAction(const SearchResult& result, ResultViewState& state,
                           const std::vector<size_t>& targets,
                           const std::function<FileActionResult(const fs::path&)>& action) {
    ActionReport report;
    for (size_t i : targets) {
        if (i >= result.files.size() || i >= state.removed.size() || state.isRemoved(i)) continue;
        const FileActionResult r = action(result.files[i].path);
        if (r.skipped) {
            ++report.skipped;
        } else if (r.ok) {
            ++report.succeeded;
            state.removed[i] = 1;
            state.ticked[i] = 0;
        } else {
            ++report.failed;
            if (report.failed <= kListedFailures) {
                report.failureLines += '\n';
                report.failureLines += fileNameReadableUtf8(result.files[i].path);
                report.failureLines += ": ";
                report.failureLines += r.error;
            }
        }
    }
    return report;
}

}  // namespace imagotwin
