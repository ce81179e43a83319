#include "engine/cache_tag.h"

#include <system_error>

#include "common/path_text.h"
#include "methods/method_table.h"

namespace imagotwin {

std::string methodTag(const SearchRequest& request) {
    if (request.algo == "exact") return "sha256";
    // An unknown method ends the search before the cache is touched.
    const MethodInfo* method = findMethod(request.algo);
    if (!method) return request.algo;
    std::string tag(method->key);
    if (method->isHash) {
        tag += ':';
        tag += std::to_string(request.hashSize);
        if (request.variants >= 2) {
            tag += ":v";
            tag += std::to_string(request.variants);
        }
    }
    tag += "@v";
    tag += std::to_string(method->cacheVersion);
    return tag;
}

std::string cacheKey(const std::string& tag, const std::filesystem::path& path) {
    // The key must name the file, not the spelling: "pics/a.jpg" searched from
    // two working folders is two files, and "./pics/a.jpg" is the same one.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    std::string key = tag;
    key += '|';
    key += pathKeyUtf8(full.lexically_normal());
    return key;
}

}  // namespace imagotwin
