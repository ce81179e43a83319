// A path as UTF-8 text, in the two forms the program needs:
//
//   std::string key = pathKeyUtf8(file);            // cache keys, stored names
//   assert(pathFromKeyUtf8(key) == file);           // leads back to the same file
//   json += pathReadableUtf8(file);                 // exports, messages, listings
//   list += fileNameReadableUtf8(file) + "\r\n";    // the last component only
//
// The two differ only for names that are not valid Unicode. On Windows such a
// name holds an unpaired surrogate (NTFS does not check); on Linux it holds
// bytes that are not UTF-8 (a name is any bytes but "/" and NUL). For every
// other name both give the same text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace imagotwin {

// Reversible, for keys: two different paths never give the same text, and
// pathFromKeyUtf8 turns the text back into the same path. On Windows a lone
// surrogate is written as its three-byte form (LoneSurrogates::Keep); on
// Linux the native bytes are the text as they are, valid UTF-8 or not. Stored
// cache files depend on these bytes: the form must never change.
std::string pathKeyUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromKeyUtf8(std::string_view key);

// For text people and other programs read: always valid UTF-8. A lone
// surrogate (Windows) and each byte that does not start a valid UTF-8
// sequence (Linux) becomes U+FFFD, so the same file may share its text with
// another; never use it to find a file again.
std::string pathReadableUtf8(const std::filesystem::path& path);

// The last component of pathReadableUtf8: what follows the last separator of
// the platform ("/" everywhere, and "\" as well on Windows).
std::string fileNameReadableUtf8(const std::filesystem::path& path);

}  // namespace imagotwin
