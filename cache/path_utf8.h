// Paths as UTF-8 text and back, for cache keys and anything else stored as
// narrow text. On Windows the UTF-16 name is encoded so that a name holding
// an unpaired surrogate (which NTFS allows) still gets a unique, reversible
// key instead of an exception; on Linux the native bytes are the text as
// they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace imagotwin {

std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view text);

}  // namespace imagotwin
