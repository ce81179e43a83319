#include "ui/folder_paths.h"

#include <vector>

namespace imagotwin {
namespace {

bool isSeparator(UiChar c) { return c == u'\\' || c == u'/'; }

// Length of the root: "C:\" (3), "C:" (2), "\\server\share\" or a leading "\".
size_t rootLength(UiStringView p) {
    if (p.size() >= 2 && p[1] == u':') return p.size() >= 3 && isSeparator(p[2]) ? 3 : 2;
    if (p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1])) {
        // \\server\share\ : the server and the share belong to the root.
        size_t i = 2;
        for (int part = 0; part < 2; ++part) {
            while (i < p.size() && !isSeparator(p[i])) ++i;
            if (i < p.size()) ++i;
        }
        return i;
    }
    return !p.empty() && isSeparator(p[0]) ? 1 : 0;
}

std::vector<UiStringView> elements(UiStringView p) {
    std::vector<UiStringView> out;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && isSeparator(p[i])) ++i;
        size_t j = i;
        while (j < p.size() && !isSeparator(p[j])) ++j;
        if (j > i) out.push_back(p.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

UiString parentFolderOf(UiStringView path) {
    const size_t root = rootLength(path);
    size_t end = path.size();
    while (end > root && isSeparator(path[end - 1])) --end;  // "C:\a\b\" names b
    while (end > root && !isSeparator(path[end - 1])) --end;  // drop the last component
    if (end <= root) {
        // The parent is the root itself, unless the path was nothing but a root.
        return end == root && root > 0 && path.size() > root ? UiString(path.substr(0, root)) : UiString();
    }
    while (end > root && isSeparator(path[end - 1])) --end;
    return UiString(path.substr(0, end));
}

bool sameFolderPath(UiStringView a, UiStringView b) {
    const size_t ra = rootLength(a), rb = rootLength(b);
    const auto rootA = elements(a.substr(0, ra)), rootB = elements(b.substr(0, rb));
    // A root's form matters ("C:" is not "C:\"), its separators' spelling does not.
    if (rootA != rootB || (ra > 0 && isSeparator(a[ra - 1])) != (rb > 0 && isSeparator(b[rb - 1]))) return false;
    return elements(a.substr(ra)) == elements(b.substr(rb));
}

}  // namespace imagotwin
