// Manifest fetch and package download.
#include "updater/download.h"

#include <limits>
#include <vector>

#include "updater/manifest.h"

namespace imagotwin {

// Reads the body to its end; a read error or a body past kManifestMaxBytes gives nothing, and an
// empty body gives an empty text.
std::optional<std::u16string> FetchManifest(UpdateTransport& transport, const std::u16string& url) {
    auto response = transport.get(url);
    if (!response) return std::nullopt;
    std::string body;
    char piece[kManifestPieceBytes];
    for (;;) {
        const int64_t got = response->read(piece, sizeof piece);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        // Checked before appending, so body never grows past the limit.
        if (body.size() + static_cast<size_t>(got) > kManifestMaxBytes) return std::nullopt;
        body.append(piece, static_cast<size_t>(got));
    }
    return manifestTextFromUtf8(body);
}

// Skips leading white space and stops at the first non-digit: "  123abc" gives 123, and no digits
// give 0.
uint64_t parseContentLength(std::u16string_view header) {
    size_t i = 0;
    while (i < header.size() && isWideSpace(header[i])) ++i;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; i < header.size() && header[i] >= u'0' && header[i] <= u'9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(header[i] - u'0');
        // Saturates instead of wrapping: once value * 10 + digit would pass the maximum, the value
        // stays at the maximum.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

namespace {

// Streams the body into partPath and renames it to targetPath only when every check passes. On
// false, the part file is left for the caller to delete.
bool download(UpdateTransport& transport, UpdateFiles& files, const std::u16string& url,
              const std::u16string& partPath, const std::u16string& targetPath) {
    auto response = transport.get(url);
    if (!response) return false;
    std::optional<uint64_t> declared;
    if (auto header = response->contentLength()) declared = parseContentLength(*header);
    // A declared size over the limit is refused before any file is created.
    if (declared && *declared > kPackageMaxBytes) return false;

    auto out = files.createFile(partPath);
    if (!out) return false;
    std::vector<uint8_t> buffer(kDownloadPieceBytes);
    uint64_t total = 0;
    uint8_t head[2] = {0, 0};
    bool ok = true;
    for (;;) {
        const int64_t got = response->read(buffer.data(), buffer.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        const uint64_t n = static_cast<uint64_t>(got);
        if (total + n > kPackageMaxBytes) {
            ok = false;
            break;
        }
        // Keeps the first two bytes even when they arrive in separate reads, e.g. one byte and
        // then the rest.
        for (uint64_t i = 0; i < n && total + i < 2; ++i) head[total + i] = buffer[i];
        if (!out->write(buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        total += n;
    }
    // The file is closed before any check, so a failed close also fails the download; the response
    // is released before the move.
    if (!out->close()) ok = false;
    response.reset();
    if (!ok) return false;
    // A declared length that does not match, 0 included, is a failure.
    if (declared && total != *declared) return false;
    if (total < 4 || head[0] != 'P' || head[1] != 'K') return false;
    return files.moveReplace(partPath, targetPath);
}

}  // namespace

bool DownloadPackage(UpdateTransport& transport, UpdateFiles& files, const std::u16string& url,
                     const std::u16string& targetPath) {
    const std::u16string partPath = targetPath + u".part";
    if (download(transport, files, url, partPath, targetPath)) return true;
    // Every failure path removes the part file here.
    files.deleteFile(partPath);
    return false;
}

}  // namespace imagotwin
