// ASCII letter case, the same in every locale: only A-Z and a-z change, every
// other unit (digits, punctuation, UTF-8 bytes, UTF-16 units of any script)
// stays as it is. For extensions, option and key names, device names and hex
// digits; not for text people wrote in their own language.
//
//   if (asciiLower(path.extension().native()) == ".jpg") ...
//   if (equalsIgnoringAsciiCase(key, u"versioninfo")) ...
//
// (std::tolower depends on the C locale and is undefined for negative chars.)
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace imagotwin {

// One code unit of UTF-8, UTF-16 or native wide text.
template <class Unit>
concept TextUnit = std::same_as<Unit, char> || std::same_as<Unit, char16_t> || std::same_as<Unit, wchar_t>;

template <TextUnit Unit>
constexpr Unit asciiLower(Unit c) {
    return c >= Unit('A') && c <= Unit('Z') ? Unit(c - Unit('A') + Unit('a')) : c;
}

template <TextUnit Unit>
constexpr Unit asciiUpper(Unit c) {
    return c >= Unit('a') && c <= Unit('z') ? Unit(c - Unit('a') + Unit('A')) : c;
}

namespace ascii_detail {
template <class Unit, Unit (*convert)(Unit)>
std::basic_string<Unit> mapped(std::basic_string_view<Unit> text) {
    std::basic_string<Unit> out(text);
    for (Unit& c : out) c = convert(c);
    return out;
}

template <class Unit>
constexpr bool equal(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}
}  // namespace ascii_detail

inline std::string asciiLower(std::string_view s) { return ascii_detail::mapped<char, asciiLower<char>>(s); }
inline std::u16string asciiLower(std::u16string_view s) {
    return ascii_detail::mapped<char16_t, asciiLower<char16_t>>(s);
}
inline std::wstring asciiLower(std::wstring_view s) { return ascii_detail::mapped<wchar_t, asciiLower<wchar_t>>(s); }
inline std::string asciiUpper(std::string_view s) { return ascii_detail::mapped<char, asciiUpper<char>>(s); }
inline std::u16string asciiUpper(std::u16string_view s) {
    return ascii_detail::mapped<char16_t, asciiUpper<char16_t>>(s);
}
inline std::wstring asciiUpper(std::wstring_view s) { return ascii_detail::mapped<wchar_t, asciiUpper<wchar_t>>(s); }

// Equal when lower-cased as above.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return ascii_detail::equal(a, b);
}
constexpr bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    return ascii_detail::equal(a, b);
}
constexpr bool equalsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    return ascii_detail::equal(a, b);
}

}  // namespace imagotwin
