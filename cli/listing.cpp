/*
 * Produces listing text: escapeControls scans UTF-8 bytes and rewrites control characters as
 * escapes, and listedAlgorithm uses the English label in place of the method name for exact
 * searches.
 */
#include "cli/listing.h"

#include "common/utf.h"
#include "ui/ui_text.h"

namespace imagotwin::cli {

namespace {
// The label of exact mode in the start view's method list.
constexpr int kExactModeLabel = 1;
}  // namespace

std::string escapeControls(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            // Each byte is written as two lowercase hex digits, so ESC, 0x1B, becomes \x1b.
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: terminals take some of these for commands.
            const unsigned char c = static_cast<unsigned char>(s[++i]);
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            // All other bytes pass through unchanged, including the remaining multibyte sequences.
            out += char(b);
        }
    }
    return out;
}

std::string listedAlgorithm(const SearchRequest& request, const SearchResult& result) {
    if (request.algo != "exact") return result.algorithm;
    const UiChar* label = UiTextIn(kEnglish, kExactModeLabel);
#ifdef _WIN32
    return wideToUtf8(label, LoneSurrogates::Replace);
#else
    return utf16ToUtf8(label, LoneSurrogates::Replace);
#endif
}

}  // namespace imagotwin::cli
