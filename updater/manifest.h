// The update manifest and version texts: pure functions on UTF-16 text.
//
//   std::u16string text = manifestTextFromUtf8(body);      // the server's bytes
//   auto server = ParseManifestVersion(text);              // "2.1.0.0", or nothing
//   auto checksum = ParseManifestChecksum(text);           // 64 units, or nothing
//   if (server && isUpdateAvailable(u"2.0.0.5", *server)) ...
//
// The manifest is lines of key=value ended by CR LF. The two parsers search
// it in different ways on purpose (the server's files rely on both): the
// version by plain substring search, the checksum line by line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imagotwin {

inline constexpr size_t kManifestMaxBytes = 65536;
inline constexpr size_t kManifestPieceBytes = 8192;

// UTF-8 to UTF-16, each malformed byte becoming U+FFFD. Empty bytes give an
// empty text.
std::u16string manifestTextFromUtf8(std::string_view bytes);

// The value of "versioninfo" or, failing that, "version": the first
// occurrence of the key anywhere in the text, the first "=" at or after it,
// the rest up to CR LF cut to 63 units and trimmed; taken only when it is
// digits and full stops.
std::optional<std::u16string> ParseManifestVersion(std::u16string_view text);

// The value of the first line whose key is "sha256_x64" in any letter case,
// when it is exactly 64 units long. The characters are not checked here
// (see isSha256Hex).
std::optional<std::u16string> ParseManifestChecksum(std::u16string_view text);

// 64 hexadecimal digits in either case.
bool isSha256Hex(std::u16string_view text);

// The two checksums equal when letter case is ignored.
bool checksumMatches(std::u16string_view computed, std::u16string_view expected);

// The four numbers of a version as "%lld.%lld.%lld.%lld" reads them: each
// starts at 0 and reading stops at the first part that does not match.
std::array<int64_t, 4> readVersionParts(std::u16string_view version);

// The first differing part decides; equal versions offer nothing.
bool isUpdateAvailable(std::u16string_view installed, std::u16string_view server);

// "%u.%u.%u.%u" of the fixed file-version block's two 32-bit halves.
std::u16string formatFileVersion(uint32_t versionMs, uint32_t versionLs);

// White space as the wide C library sees it in the Unicode tables (the
// manifest value's trailing trim).
bool isWideSpace(char16_t c);

}  // namespace imagotwin
