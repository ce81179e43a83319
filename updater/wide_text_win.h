// UTF-16 text between the portable parts (char16_t) and the Win32 API
// (wchar_t, also UTF-16 on Windows).
#pragma once

#include <string>

namespace imagotwin {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

inline std::wstring toWide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string fromWide(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
inline std::u16string fromWide(const wchar_t* s) { return fromWide(std::wstring(s)); }

}  // namespace imagotwin
