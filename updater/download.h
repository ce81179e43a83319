// Fetching the manifest and downloading the package over an UpdateTransport.
//
//   if (auto text = FetchManifest(transport, *manifestUrl)) ...     // UTF-16 manifest
//   if (DownloadPackage(transport, files, *packageUrl, paths.packageFile)) ...
//
// Neither retries. A download goes to "<target>.part" and is moved into place
// only when it is complete; after any failure no ".part" file is left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/update_io.h"

namespace imagotwin {

inline constexpr uint64_t kPackageMaxBytes = 209715200;  // 200 MiB
inline constexpr size_t kDownloadPieceBytes = 65536;

// The manifest body, read in pieces of at most 8,192 bytes and refused past
// 65,536 bytes, as UTF-16. An empty body is an empty text.
std::optional<std::u16string> FetchManifest(UpdateTransport& transport, const std::u16string& url);

// Content-Length read as an unsigned decimal number (leading digits; a value
// beyond 64 bits saturates).
uint64_t parseContentLength(std::u16string_view header);

// Good when the byte count equals Content-Length (if sent), the body has at
// least 4 bytes and begins with "PK", and the move into place succeeds.
bool DownloadPackage(UpdateTransport& transport, UpdateFiles& files, const std::u16string& url,
                     const std::u16string& targetPath);

}  // namespace imagotwin
