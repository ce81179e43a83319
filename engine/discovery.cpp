#include "engine/discovery.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_set>

#include "common/ascii.h"
#include "engine/file_system.h"

namespace imagotwin {

namespace {

constexpr std::array<std::string_view, 15> kExtensions = {
    ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tga", ".ppm", ".pgm",
    ".pnm", ".tif", ".tiff", ".webp", ".heic", ".heif", ".jfif",
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& id) const {
        return std::hash<uint64_t>{}(id.file * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};

}  // namespace

bool hasImageExtension(const std::filesystem::path& path) {
    const auto ext = path.extension().native();
    if (ext.size() < 4 || ext.size() > 5) return false;
    std::string lower;
    for (const auto c : ext) {
        // Every accepted extension is ASCII, so anything else cannot match.
        const auto u = static_cast<std::make_unsigned_t<std::remove_const_t<decltype(c)>>>(c);
        if (u > 0x7F) return false;
        lower.push_back(char(asciiLower(c)));
    }
    return std::find(kExtensions.begin(), kExtensions.end(), lower) != kExtensions.end();
}

std::filesystem::path normalizeFolder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) p = path;
    p = p.lexically_normal();
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

bool isIgnored(const std::filesystem::path& normalPath,
               const std::vector<std::filesystem::path>& normalIgnore) {
    for (const auto& entry : normalIgnore) {
        if (entry.empty()) continue;  // would otherwise match every path
        auto it = normalPath.begin();
        bool matched = true;
        for (const auto& element : entry) {
            if (it == normalPath.end() || *it != element) {
                matched = false;
                break;
            }
            ++it;
        }
        if (matched) return true;
    }
    return false;
}

std::vector<std::filesystem::path> discoverFiles(const SearchRequest& request) {
    std::vector<std::filesystem::path> ignore;
    ignore.reserve(request.ignore.size());
    for (const auto& entry : request.ignore)
        if (!entry.empty()) ignore.push_back(normalizeFolder(entry));
    const auto ignored = [&](const std::filesystem::path& p) {
        return !ignore.empty() && isIgnored(normalizeFolder(p), ignore);
    };

    std::vector<std::filesystem::path> found;
    std::vector<std::filesystem::path> pending;
    for (const auto& folder : request.folders) {
        if (folder.empty() || ignored(folder)) continue;
        pending.assign(1, folder);
        // Depth-first; a folder that vanishes or fails part-way ends only its
        // own listing. Links and junctions to folders are never entered, so
        // the walk cannot loop.
        while (!pending.empty()) {
            const std::filesystem::path dir = std::move(pending.back());
            pending.pop_back();
            listFolder(dir, [&](const std::filesystem::path& p, EntryKind kind) {
                if (kind == EntryKind::File) {
                    if (hasImageExtension(p) && !ignored(p)) found.push_back(p);
                } else if (kind == EntryKind::Directory && request.recursive) {
                    if (!ignored(p)) pending.push_back(p);
                }
            });
        }
    }

    std::stable_sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // One file reached under several names (a folder given twice in other
    // spellings, a link to a folder, hard links) is one file: otherwise it
    // forms a group with itself and an action takes its only copy. The first
    // name in path order stays; a file that cannot be queried keeps its name.
    std::unordered_set<FileIdentity, FileIdentityHash> seen;
    seen.reserve(found.size());
    std::vector<std::filesystem::path> files;
    files.reserve(found.size());
    for (auto& p : found) {
        FileIdentity id;
        if (!fileIdentity(p, id) || seen.insert(id).second) files.push_back(std::move(p));
    }
    return files;
}

}  // namespace imagotwin
