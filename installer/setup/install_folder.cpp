// Acceptance rules for installation folders and the stub's work folder.
#include "installer/setup/install_folder.h"

#include "installer/setup/setup_options.h"

namespace imagotwin::setup {
namespace {

// Only ASCII letters count, so a drive letter outside A to Z makes the path not full and
// refuseFolderName rejects it.
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Either letter case is accepted, so a stub folder name may mix "A" and "a" and still pass
// isStubWorkFolder.
bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::u16string quoted(std::u16string_view folder) { return u"\"" + std::u16string(folder) + u"\""; }

// The components after the root: "C:\a\b" -> a, b; "\\srv\share\a" -> a.
// `rootLength` receives the length of the root ("C:\" 3, "\\srv\share" its length).
std::vector<std::u16string_view> components(std::u16string_view folder, size_t& rootLength) {
    // Every early return below leaves rootLength at 0, which refuseFolderName reads as "not a full
    // path"; this covers forms like "C:" or "C:foo".
    rootLength = 0;
    if (folder.size() >= 3 && isLetter(folder[0]) && folder[1] == u':' && folder[2] == u'\\') {
        rootLength = 3;
    } else if (folder.size() >= 2 && folder[0] == u'\\' && folder[1] == u'\\') {
        // server is the separator that ends the server name; finding it at position 2 means "\\\"
        // with an empty server, which has no root.
        const size_t server = folder.find(u'\\', 2);
        if (server == std::u16string_view::npos || server == 2) return {};
        const size_t share = folder.find(u'\\', server + 1);
        // A separator right after the server's one means an empty share name. If no separator
        // follows the share, as in "\\srv\share", the whole text is the root and no components
        // remain.
        if (share == server + 1) return {};
        rootLength = share == std::u16string_view::npos ? folder.size() : share;
    } else {
        return {};
    }
    std::vector<std::u16string_view> parts;
    size_t start = rootLength;
    while (start < folder.size()) {
        // Skipping separators here means repeated "\" never yields an empty component, even when
        // the text was not normalised.
        if (folder[start] == u'\\') {
            ++start;
            continue;
        }
        size_t end = folder.find(u'\\', start);
        if (end == std::u16string_view::npos) end = folder.size();
        parts.push_back(folder.substr(start, end - start));
        start = end;
    }
    return parts;
}

}  // namespace

std::u16string normalizeFolder(std::u16string_view path) {
    std::u16string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i] == u'/' ? u'\\' : path[i];
        // Two separators may open a UNC path; elsewhere they collapse.
        if (c == u'\\' && !out.empty() && out.back() == u'\\' && out.size() > 1) continue;
        out += c;
    }
    // Strips trailing separators but keeps a drive root and a bare "\\": "C:\Apps\" becomes
    // "C:\Apps", while "C:\" stays as it is.
    while (out.size() > 1 && out.back() == u'\\' && !(out.size() == 3 && out[1] == u':') &&
           out != u"\\\\")
        out.pop_back();
    return out;
}

bool isSameOrBelow(std::u16string_view path, std::u16string_view folder) {
    const std::u16string p = asciiLower(normalizeFolder(path));
    // An empty folder never matches, so an empty entry in a system list refuses nothing.
    std::u16string f = asciiLower(normalizeFolder(folder));
    if (f.empty()) return false;
    if (p == f) return true;
    // The added separator stops sibling names from matching: with "C:\Windows" the prefix becomes
    // "c:\windows\", so "C:\WindowsApps" is not below it. A drive root already ends in "\" and is
    // left as it is.
    if (f.back() != u'\\') f += u'\\';
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

std::optional<std::u16string> refuseFolderName(std::u16string_view folder, const SystemFolders& system) {
    // Checked before components(), which would otherwise read "\\?\" as a UNC path with the server
    // "?".
    if (folder.size() >= 4 && (folder.substr(0, 4) == u"\\\\?\\" || folder.substr(0, 4) == u"\\\\.\\"))
        return u"The folder " + quoted(folder) +
               u" uses a device path. Give a plain path such as C:\\Apps\\Imagotwin.";
    size_t rootLength = 0;
    const std::vector<std::u16string_view> parts = components(folder, rootLength);
    if (rootLength == 0)
        return u"The folder " + quoted(folder) +
               u" is not a full path. Give the drive and the folder, such as C:\\Apps\\Imagotwin.";
    // A colon is allowed only as the second character of a drive path; a UNC path starts with
    // "\\", so any colon in it is refused.
    for (size_t i = 0; i < folder.size(); ++i) {
        const char16_t c = folder[i];
        const bool driveColon = i == 1 && c == u':';
        if (c < 0x20 || (c == u':' && !driveColon) || std::u16string_view(u"<>\"|?*").find(c) != std::u16string_view::npos)
            return u"The folder " + quoted(folder) +
                   u" contains a character that Windows does not allow in names (: < > \" | ? *).";
    }
    for (std::u16string_view part : parts)
        if (part == u"." || part == u"..")
            return u"The folder " + quoted(folder) +
                   u" contains \".\" or \"..\". Give the folder without them.";
    // No components after the root means a drive root or share root. For "C:\" the suggestion
    // normalises "C:\\Imagotwin" to "C:\Imagotwin".
    if (parts.empty())
        return u"The folder " + quoted(folder) +
               u" is the root of a drive or share. Choose a folder below it, such as " +
               normalizeFolder(std::u16string(folder) + u"\\Imagotwin") + u".";
    // Trees are checked before exact folders, so a folder inside the Windows folder gets the
    // "belongs to Windows" message.
    for (const std::u16string& tree : system.trees)
        if (isSameOrBelow(folder, tree))
            return u"The folder " + quoted(folder) + u" belongs to Windows. Choose another folder.";
    for (const std::u16string& exact : system.exact)
        if (!exact.empty() && asciiLower(normalizeFolder(exact)) == asciiLower(folder))
            return u"The folder " + quoted(folder) +
                   u" is a system folder. Choose a folder of its own for Imagotwin, such as " +
                   normalizeFolder(std::u16string(folder) + u"\\Imagotwin") + u".";
    return std::nullopt;
}

std::optional<std::u16string> refuseFolderContents(std::u16string_view folder, const FolderOnDisk& disk) {
    // The checks run in order: a missing folder is accepted, then a file of that name is refused,
    // then contents are judged.
    if (!disk.exists) return std::nullopt;
    if (!disk.isDirectory)
        return u"There is a file named " + quoted(folder) + u". Choose another folder.";
    // A folder that holds files is accepted when it is an earlier installation, so setup can
    // install over it.
    if (!disk.empty && !disk.earlierInstallation)
        return u"The folder " + quoted(folder) +
               u" already holds other files. Choose an empty folder or the folder of an earlier "
               u"installation of Imagotwin.";
    return std::nullopt;
}

bool isStubWorkFolder(std::u16string_view folder, std::u16string_view tempFolder) {
    const std::u16string f = normalizeFolder(folder);
    const size_t slash = f.rfind(u'\\');
    // A path with no separator has no parent folder, so it cannot lie inside the temporary folder.
    if (slash == std::u16string::npos || tempFolder.empty()) return false;
    const std::u16string_view name = std::u16string_view(f).substr(slash + 1);
    if (name.size() != 32) return false;
    for (char16_t c : name)
        if (!isHexDigit(c)) return false;
    // For "C:\<name>" the slash is at index 2, and the parent becomes "C:\" so that it matches a
    // normalised drive-root temp folder; for "C:\Temp\<name>" the parent is "C:\Temp".
    const std::u16string parent = f.substr(0, slash == 2 && f[1] == u':' ? 3 : slash);
    // The temp folder is normalised too, so "C:\Temp\" matches the parent "C:\Temp".
    return asciiLower(parent) == asciiLower(normalizeFolder(tempFolder));
}

}  // namespace imagotwin::setup
