// The update manifest's two values and the version comparison.
#include "updater/manifest.h"

#include <limits>

#include "common/ascii.h"
#include "common/utf.h"

namespace imagotwin {

namespace {

// Only space and tab, unlike isWideSpace.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view trimTrailingSpace(std::u16string_view s) {
    while (!s.empty() && isWideSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::u16string_view skipBlanks(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

}  // namespace

// The ASCII controls tab through CR, the space, and the Unicode space characters.
bool isWideSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u16string manifestTextFromUtf8(std::string_view bytes) {
    return utf8ToUtf16(bytes, LoneSurrogates::Replace);
}

// Tries "versioninfo" before "version", case-sensitively and anywhere in the text. The value runs
// from the first '=' after the key up to CR LF, at most 63 units, and is trimmed. It must be
// digits and dots only: "version = 1.2.3\r\n" gives "1.2.3".
std::optional<std::u16string> ParseManifestVersion(std::u16string_view text) {
    for (std::u16string_view key : {std::u16string_view(u"versioninfo"), std::u16string_view(u"version")}) {
        const size_t at = text.find(key);
        if (at == std::u16string_view::npos) continue;
        const size_t eq = text.find(u'=', at);
        if (eq == std::u16string_view::npos) continue;
        std::u16string_view value = text.substr(eq + 1);
        // Only CR LF ends the value; a lone LF stays in it and makes it unusable.
        value = value.substr(0, value.find(u"\r\n"));
        // Cut before trimming, so leading blanks count toward the 63 units.
        value = value.substr(0, 63);
        value = skipBlanks(trimTrailingSpace(value));
        bool usable = !value.empty();
        for (char16_t c : value) usable = usable && (isDigit(c) || c == u'.');
        if (usable) return std::u16string(value);
    }
    return std::nullopt;
}

// Matches the key case-insensitively at the start of a line, with blanks allowed around '='. The
// first such line decides: the value is returned only at exactly 64 units, and whether they are
// hex is left to isSha256Hex. "sha256_x64abc=..." does not match because '=' must follow the key.
std::optional<std::u16string> ParseManifestChecksum(std::u16string_view text) {
    static constexpr std::u16string_view kKey = u"sha256_x64";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u"\r\n", pos);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = skipBlanks(text.substr(pos, end - pos));
        // Empty lines vanish: every CR and LF after the line's CR LF is skipped.
        pos = end;
        while (pos < text.size() && (text[pos] == u'\r' || text[pos] == u'\n')) ++pos;

        if (line.size() < kKey.size() || !equalsIgnoringAsciiCase(line.substr(0, kKey.size()), kKey)) continue;
        std::u16string_view rest = skipBlanks(line.substr(kKey.size()));
        if (rest.empty() || rest.front() != u'=') continue;
        std::u16string_view value = trimTrailingSpace(skipBlanks(rest.substr(1)));
        if (value.size() < 80 && value.size() == 64) return std::u16string(value);
        return std::nullopt;  // the first checksum line decides
    }
    return std::nullopt;
}

// Lowercasing first lets either case through.
bool isSha256Hex(std::u16string_view text) {
    if (text.size() != 64) return false;
    for (char16_t c : text) {
        const char16_t l = asciiLower(c);
        if (!isDigit(l) && !(l >= u'a' && l <= u'f')) return false;
    }
    return true;
}

bool checksumMatches(std::u16string_view computed, std::u16string_view expected) {
    return equalsIgnoringAsciiCase(computed, expected);
}

// Reads up to four dot-separated parts; parts missing or not read stay 0. Reading stops at the
// first part that fails: "1.2" gives {1,2,0,0}, "1.x.3" gives {1,0,0,0}, and "2b.5" gives
// {2,0,0,0}.
std::array<int64_t, 4> readVersionParts(std::u16string_view v) {
    std::array<int64_t, 4> parts{};
    size_t i = 0;
    for (size_t part = 0; part < parts.size(); ++part) {
        if (part > 0) {
            if (i >= v.size() || v[i] != u'.') break;
            ++i;
        }
        // %lld: leading white space, an optional sign, at least one digit.
        while (i < v.size() && isWideSpace(v[i])) ++i;
        bool negative = false;
        if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) negative = v[i++] == u'-';
        if (i >= v.size() || !isDigit(v[i])) break;
        // Out-of-range numbers saturate, as strtoll does.
        uint64_t magnitude = 0;
        // A negative number may reach one past INT64_MAX, so INT64_MIN can be read.
        const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                        : uint64_t(std::numeric_limits<int64_t>::max());
        for (; i < v.size() && isDigit(v[i]); ++i) {
            const uint64_t digit = static_cast<uint64_t>(v[i] - u'0');
            magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        }
        parts[part] = negative ? (magnitude == limit ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(magnitude))
                               : static_cast<int64_t>(magnitude);
    }
    return parts;
}

// Compares the parts from left to right, so "1.9" installed and "1.10" offered gives true; equal
// versions give false.
bool isUpdateAvailable(std::u16string_view installed, std::u16string_view server) {
    const auto a = readVersionParts(installed);
    const auto b = readVersionParts(server);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] < b[i]) return true;
        if (a[i] > b[i]) return false;
    }
    return false;
}

std::u16string formatFileVersion(uint32_t ms, uint32_t ls) {
    auto num = [](uint32_t v) {
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    return num(ms >> 16) + u"." + num(ms & 0xFFFF) + u"." + num(ls >> 16) + u"." + num(ls & 0xFFFF);
}

}  // namespace imagotwin
