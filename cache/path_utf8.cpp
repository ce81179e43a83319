/*
 * Converts between paths and UTF-8 text, on Windows through the UTF-16 converters that keep lone
 * surrogates, elsewhere by copying the native bytes unchanged.
 */
#include "cache/path_utf8.h"

#include "common/utf.h"

namespace imagotwin {

std::string pathToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
    return wideToUtf8(path.native(), LoneSurrogates::Keep);
#else
    return path.native();
#endif
}

std::filesystem::path pathFromUtf8(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(utf8ToWide(text, LoneSurrogates::Keep));
#else
    return std::filesystem::path(std::string(text));
#endif
}

}  // namespace imagotwin
