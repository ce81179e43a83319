// Writing, reading and interpreting the install log.
#include "installer/setup/install_log.h"

#include <algorithm>

#include "common/utf.h"
#include "installer/setup/setup_options.h"

namespace imagotwin::setup {
namespace {

void addLine(std::string& out, std::string_view key, std::u16string_view value) {
    out += key;
    out += '=';
    // Uses the same LoneSurrogates::Keep option as parseInstallLog, so a value written here is
    // read back with the same conversion.
    out += utf16ToUtf8(value, LoneSurrogates::Keep);
    out += "\r\n";
}

bool containsFolded(const std::vector<std::u16string>& list, std::u16string_view item) {
    // Duplicates are judged by ASCII letter case only, so "Imagotwin.exe" and "imagotwin.exe"
    // count as the same entry.
    const std::u16string folded = asciiLower(item);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::u16string& s) { return asciiLower(s) == folded; });
}

void appendMissing(std::vector<std::u16string>& to, const std::vector<std::u16string>& from) {
    // Because `to` grows inside the loop, a duplicate within `from` is also added only once, and
    // the order of `from` is kept.
    for (const std::u16string& item : from)
        if (!containsFolded(to, item)) to.push_back(item);
}

// Depth is the number of separators: "a\b\c" gives 2 and "a" gives 0.
size_t depth(std::u16string_view path) { return std::count(path.begin(), path.end(), u'\\'); }

bool isSafeShortcut(std::u16string_view path) {
    // A full path needs more than the root, so a bare "C:\" is refused. Because a full path
    // contains a "\", rfind below always finds one.
    const bool full = path.size() > 3 && ((path[1] == u':' && path[2] == u'\\') ||
                                          (path[0] == u'\\' && path[1] == u'\\'));
    if (!full) return false;
    const size_t slash = path.rfind(u'\\');
    return asciiLower(path.substr(slash + 1)) == asciiLower(kShortcutName);
}

}  // namespace

std::string formatInstallLog(const InstallLog& log) {
    // Entries are written in the order version, files, folders, shortcuts, each list in its stored
    // order, so parsing rebuilds an equal InstallLog.
    std::string out(kInstallLogHeader);
    out += "\r\n";
    addLine(out, "version", log.version);
    for (const auto& f : log.files) addLine(out, "file", f);
    for (const auto& f : log.folders) addLine(out, "folder", f);
    for (const auto& s : log.shortcuts) addLine(out, "shortcut", s);
    return out;
}

std::optional<InstallLog> parseInstallLog(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A final CR LF leaves start at the end of the text, so it adds no empty last line; empty text
    // gives no lines and therefore no log.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    // The header must be the whole first line, so text that starts with a byte-order mark is
    // refused.
    if (lines.empty() || lines[0] != kInstallLogHeader) return std::nullopt;
    InstallLog log;
    for (size_t i = 1; i < lines.size(); ++i) {
        // Only the first "=" splits the line, so a value may itself contain "="; a repeated
        // version key keeps the last value.
        const size_t eq = lines[i].find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = lines[i].substr(0, eq);
        std::u16string value = utf8ToUtf16(lines[i].substr(eq + 1), LoneSurrogates::Keep);
        if (key == "version") log.version = std::move(value);
        else if (key == "file") log.files.push_back(std::move(value));
        else if (key == "folder") log.folders.push_back(std::move(value));
        else if (key == "shortcut") log.shortcuts.push_back(std::move(value));
    }
    return log;
}

InstallLog mergeInstallLogs(const InstallLog& earlier, const InstallLog& current) {
    // The current log comes first, so its entries keep their order and the earlier ones follow,
    // for example in current files {a, b} merged with earlier {B, c} giving {a, b, c}.
    InstallLog merged = current;
    appendMissing(merged.files, earlier.files);
    appendMissing(merged.folders, earlier.folders);
    appendMissing(merged.shortcuts, earlier.shortcuts);
    return merged;
}

bool isSafeRelativePath(std::u16string_view path) {
    if (path.empty() || path[0] == u'\\' || path[0] == u'/') return false;
    // Refusing every colon rules out drive-relative forms such as "C:x" along with any other use
    // of ":".
    if (path.find(u':') != std::u16string_view::npos) return false;
    size_t start = 0;
    // The loop also runs when start equals the size, so a trailing separator produces an empty
    // last part and is refused, and so is a doubled separator. For "licenses\zlib.txt" the parts
    // are "licenses" and "zlib.txt", which is accepted.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view part = path.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

Removal planRemoval(const InstallLog& log, bool keepSettings) {
    Removal r;
    std::vector<std::u16string> last;
    for (const std::u16string& f : log.files) {
        // Duplicates are dropped whether they were already planned or set aside for the end.
        if (!isSafeRelativePath(f) || containsFolded(r.files, f) || containsFolded(last, f)) continue;
        // The settings file is the user's: it goes only on request, even when a log names it.
        if (asciiLower(f) == asciiLower(kSettingsFile)) continue;
        const std::u16string lower = asciiLower(f);
        // The uninstaller and the log are held back so that they come after every other file.
        if (lower == asciiLower(kUninstallerName) || lower == asciiLower(kInstallLogName))
            last.push_back(f);
        else
            r.files.push_back(f);
    }
    // The settings file was skipped in the loop above, so it appears at most once, and only when
    // the user does not keep settings.
    if (!keepSettings) r.files.emplace_back(kSettingsFile);
    // Without the log the uninstaller could not run again, so it goes last.
    const auto isUninstaller = [](const std::u16string& f) {
        return asciiLower(f) == asciiLower(kUninstallerName);
    };
    // Puts the uninstaller before the log; the stable sort keeps the log's own order among equal
    // entries.
    std::stable_sort(last.begin(), last.end(), [&](const std::u16string& a, const std::u16string& b) {
        return isUninstaller(a) && !isUninstaller(b);
    });
    r.files.insert(r.files.end(), last.begin(), last.end());

    for (const std::u16string& d : log.folders)
        if (isSafeRelativePath(d) && !containsFolded(r.folders, d)) r.folders.push_back(d);
    if (!keepSettings && !containsFolded(r.folders, kSettingsFolder)) r.folders.emplace_back(kSettingsFolder);
    // Deepest first, so a child such as "a\b" is tried before "a" and a parent can be empty by the
    // time its turn comes; folders of equal depth keep the log's order.
    std::stable_sort(r.folders.begin(), r.folders.end(),
                     [](const std::u16string& a, const std::u16string& b) { return depth(a) > depth(b); });

    for (const std::u16string& s : log.shortcuts)
        if (isSafeShortcut(s) && !containsFolded(r.shortcuts, s)) r.shortcuts.push_back(s);
    return r;
}

unsigned long estimatedSizeKiB(unsigned long long bytes) {
    // Rounds up: 0 bytes give 0, 1 to 1024 give 1, and 1025 gives 2.
    return static_cast<unsigned long>((bytes + 1023) / 1024);
}

}  // namespace imagotwin::setup
