#include "results/file_ops.h"

#include "results/export.h"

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

fs::path::string_type numberedName(const fs::path::string_type& name, size_t n) {
    using S = fs::path::string_type;
    const size_t dot = name.rfind(typename S::value_type('.'));
    std::string digits(1, '_');
    digits += std::to_string(n);
    S out = dot == S::npos ? name : name.substr(0, dot);
    out.append(digits.begin(), digits.end());
    if (dot != S::npos) out.append(name, dot, S::npos);
    return out;
}

}  // namespace

fs::path collisionFreeTarget(const fs::path& folder, const fs::path& fileName) {
    fs::path target = folder / fileName;
    for (size_t n = 2; somethingAt(target); ++n)
        target = folder / numberedName(fileName.native(), n);
    return target;
}

FileActionResult moveFileToFolder(const fs::path& file, const fs::path& folder) {
    FileActionResult r;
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
        // Another volume: copy (never over an existing file), then remove the source.
        if (!fs::copy_file(file, target, fs::copy_options::none, ec)) {
            if (ec == std::errc::file_exists) continue;
            r.error = systemErrorText(ec);
            return r;
        }
        std::error_code timeEc;
        const auto when = fs::last_write_time(file, timeEc);
        if (!timeEc) fs::last_write_time(target, when, timeEc);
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
        if (r.ok) {
            ++report.succeeded;
            state.removed[i] = 1;
            state.ticked[i] = 0;
        } else {
            ++report.failed;
            if (report.failed <= kListedFailures) {
                report.failureLines += '\n';
                report.failureLines += fileNameUtf8(result.files[i].path);
                report.failureLines += ": ";
                report.failureLines += r.error;
            }
        }
    }
    return report;
}

}  // namespace imagotwin
