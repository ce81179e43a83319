// Pure helpers of the ZIP reader: entry names, attributes and times. They
// take the raw fields of the archive and know nothing about files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf.h"

namespace imagotwin {

// UTF-8 bytes to UTF-16, each malformed byte (a surrogate encoded in UTF-8
// included) becoming U+FFFD: what the Windows conversion does without its
// strict flag.
inline std::u16string utf8ToUtf16(const uint8_t* bytes, size_t size) {
    return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), size), LoneSurrogates::Replace);
}
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
inline std::string utf16ToUtf8(const std::u16string& text) {
    return utf16ToUtf8(text, LoneSurrogates::Replace);
}

// Removes drive prefixes ("C:"), leading "\" and "/", and everything up to and
// including an embedded "\..\", "\../", "/../" or "/..\", repeatedly:
// "C:\a\b.txt" -> "a\b.txt", "x/../y" -> "y", "x/../../y" -> "../y".
std::u16string cleanEntryName(std::u16string name);

// True when a cleaned name, appended to a folder, names something inside
// that folder: not empty, not rooted, no drive or stream colon, and no
// component made only of dots and blanks with two or more dots (".." and the
// forms Windows trims to it), and no component that Windows takes for a
// device: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any letter case, with
// or without an extension ("nul.txt", "sub/Aux.tar.gz").
bool entryNameStaysInside(const std::u16string& name);

// Windows attribute bits from "version made by" and the external attributes.
uint32_t entryAttributes(uint16_t versionMadeBy, uint32_t externalAttributes);

// The DOS time and date field (time in the low 16 bits) broken down.
struct DosDateTime {
    int year, month, day, hour, minute, second;
};
DosDateTime splitDosTime(uint32_t dosTimeDate);

// A Unix time (seconds since 1970, signed 32-bit) as a FILETIME.
uint64_t unixTimeToFileTime(int32_t t);

// Times from the first extended-timestamp block ("UT", 0x5455) of an extra
// field; a time is replaced only when its four bytes are present.
struct EntryTimes {
    uint64_t write = 0, access = 0, creation = 0;
};
void applyExtendedTimestamp(const uint8_t* extra, size_t size, EntryTimes& times);

}  // namespace imagotwin
