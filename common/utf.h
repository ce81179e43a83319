// UTF-8 <-> UTF-16 conversion for every folder: archive entry names, cache
// keys, exported paths and UI texts. Plain functions on strings: no locale,
// no exceptions, and no input that stops a conversion.
//
//   std::u16string name = utf8ToUtf16(raw, LoneSurrogates::Replace);
//   std::string key = utf16ToUtf8(native, LoneSurrogates::Keep);
#pragma once

#include <string>
#include <string_view>

namespace imagotwin {

// What becomes of a surrogate that has no partner. Windows file names may
// hold one (NTFS does not check), so one can reach us in any path.
enum class LoneSurrogates {
    // Text for people and other programs: a lone surrogate in UTF-16 is
    // written as U+FFFD, and a surrogate encoded in UTF-8 ("\xED\xA0\x80")
    // counts as malformed input.
    Replace,
    // Text that must lead back to the same name (cache keys): a lone
    // surrogate is written as its three-byte form and read back as that unit.
    Keep,
};

// Malformed UTF-8 becomes U+FFFD one byte at a time: every byte that does not
// start a complete sequence in its shortest form for a code point up to
// U+10FFFF gives one U+FFFD, and the conversion goes on at the next byte.
std::u16string utf8ToUtf16(std::string_view text, LoneSurrogates lone);

// A high surrogate followed by a low one is one code point; any other
// surrogate is handled as `lone` says.
std::string utf16ToUtf8(std::u16string_view text, LoneSurrogates lone);

#ifdef _WIN32
// The same for wchar_t text, which is UTF-16 on Windows (native paths,
// window texts).
std::wstring utf8ToWide(std::string_view text, LoneSurrogates lone);
std::string wideToUtf8(std::wstring_view text, LoneSurrogates lone);
#endif

}  // namespace imagotwin
