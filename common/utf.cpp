/*
 * Converts between UTF-8 and UTF-16 by hand. decodeUtf8 reads one UTF-8 sequence into a code
 * point, and putUtf16 writes it as one unit or as a surrogate pair. encodeUtf8 joins pairs back
 * into code points, and putUtf8 writes them as one to four bytes. LoneSurrogates matters only for
 * a surrogate that stands alone, and the char16_t and wchar_t entry points share the same
 * templates.
 */
#include "common/utf.h"

#include <cstdint>

namespace imagotwin {

namespace {

bool isSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The length follows from the size of the code point; for example, U+00E9 gives 0xC3 0xA9.
void putUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

template <class Unit>
void putUtf16(std::basic_string<Unit>& out, uint32_t cp) {
    // U+1F600 gives 0xF600 after the subtraction; its top ten bits 0x3D give 0xD83D and its low
    // ten bits 0x200 give 0xDE00. A surrogate kept under Keep takes the else branch as a single
    // unit.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(Unit(0xD800 + (cp >> 10)));
        out.push_back(Unit(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(Unit(cp));
    }
}

template <class Unit>
std::basic_string<Unit> decodeUtf8(std::string_view text, LoneSurrogates lone) {
    std::basic_string<Unit> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        uint32_t cp = 0;
        size_t len = 0;  // stays 0 for bytes that start no sequence
        uint32_t minimum = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF can only start overlong or out-of-range
        // sequences, so they take no branch.
        if (b < 0x80) {
            cp = b, len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F, len = 2, minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F, len = 3, minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07, len = 4, minimum = 0x10000;
        }
        bool ok = len != 0 && text.size() - i >= len;
        for (size_t k = 1; ok && k < len; ++k) {
            const uint8_t c = uint8_t(text[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms and code points past U+10FFFF are not UTF-8; an
        // overlong "/" would slip past checks made on the raw bytes.
        if (ok && (cp < minimum || cp > 0x10FFFF)) ok = false;
        if (ok && isSurrogate(cp) && lone == LoneSurrogates::Replace) ok = false;
        // On failure only the lead byte is consumed, and its continuation bytes then fail one by
        // one. So E0 80 AF, an overlong "/" (0x2F is below 0x800), gives three U+FFFD.
        if (!ok) {
            out.push_back(Unit(0xFFFD));
            ++i;
            continue;
        }
        putUtf16(out, cp);
        i += len;
    }
    return out;
}

template <class Unit>
std::string encodeUtf8(std::basic_string_view<Unit> text, LoneSurrogates lone) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t u = uint16_t(text[i]);
        // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
        // surrogate at the end of the text, or before a unit that is not a low surrogate, counts
        // as lone.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(uint16_t(text[i + 1]))) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint16_t(text[i + 1]) - 0xDC00u);
            ++i;
        } else if (isSurrogate(u) && lone == LoneSurrogates::Replace) {
            u = 0xFFFD;
        }
        putUtf8(out, u);
    }
    return out;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text, LoneSurrogates lone) {
    return decodeUtf8<char16_t>(text, lone);
}

std::string utf16ToUtf8(std::u16string_view text, LoneSurrogates lone) {
    return encodeUtf8<char16_t>(text, lone);
}

#ifdef _WIN32
static_assert(sizeof(wchar_t) == 2, "wchar_t holds UTF-16 units on Windows");

std::wstring utf8ToWide(std::string_view text, LoneSurrogates lone) {
    return decodeUtf8<wchar_t>(text, lone);
}

std::string wideToUtf8(std::wstring_view text, LoneSurrogates lone) {
    return encodeUtf8<wchar_t>(text, lone);
}
#endif

}  // namespace imagotwin
