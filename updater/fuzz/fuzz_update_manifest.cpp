// Outside bytes as an update manifest: both parsers and the version
// comparison must end in a value or nothing, and what they return must keep
// their promises.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imagotwin;
    const std::u16string text = manifestTextFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto version = ParseManifestVersion(text)) {
        if (version->empty() || version->size() > 63) std::abort();
        for (char16_t c : *version)
            if (c != u'.' && (c < u'0' || c > u'9')) std::abort();
        // Equal versions never offer an update.
        if (isUpdateAvailable(*version, *version)) std::abort();
    }
    if (auto checksum = ParseManifestChecksum(text)) {
        if (checksum->size() != 64) std::abort();
        if (!checksumMatches(*checksum, *checksum)) std::abort();
    }
    // Any text as a version, against itself and the two halves of the input.
    const size_t half = text.size() / 2;
    const std::u16string_view a = std::u16string_view(text).substr(0, half), b = std::u16string_view(text).substr(half);
    if (isUpdateAvailable(a, b) && isUpdateAvailable(b, a)) std::abort();
    return 0;
}
