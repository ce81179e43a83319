#include "common/path_text.h"

#include "common/utf.h"

namespace imagotwin {

std::string pathKeyUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
    return wideToUtf8(path.native(), LoneSurrogates::Keep);
#else
    return path.native();
#endif
}

std::filesystem::path pathFromKeyUtf8(std::string_view key) {
#ifdef _WIN32
    return std::filesystem::path(utf8ToWide(key, LoneSurrogates::Keep));
#else
    return std::filesystem::path(std::string(key));
#endif
}

std::string pathReadableUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
    // The library's own conversion throws on a lone surrogate.
    return wideToUtf8(path.native(), LoneSurrogates::Replace);
#else
    // Through UTF-16 and back: each invalid byte becomes U+FFFD, valid names
    // come out unchanged.
    return utf16ToUtf8(utf8ToUtf16(path.native(), LoneSurrogates::Replace), LoneSurrogates::Replace);
#endif
}

std::string fileNameReadableUtf8(const std::filesystem::path& path) {
    const std::string s = pathReadableUtf8(path);
#ifdef _WIN32
    const size_t cut = s.find_last_of("\\/");
#else
    const size_t cut = s.find_last_of('/');
#endif
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

}  // namespace imagotwin
