// Entry names, attributes and times of ZIP entries.
#include "zip/zip_names.h"

#include "zip/zip_bytes.h"

namespace imagotwin {

std::u16string utf8ToUtf16(const uint8_t* s, size_t n) {
    std::u16string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        size_t need = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07, min = 0x10000;
        }
        if (need > 0) {
            bool ok = n - i > need;
            for (size_t k = 1; ok && k <= need; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                len = need + 1;
            } else {
                cp = 0xFFFD;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string cleanEntryName(std::u16string name) {
    static const std::u16string kTraversals[] = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
    for (;;) {
        if (name.size() >= 2 && name[1] == u':') {
            name.erase(0, 2);
            continue;
        }
        if (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) {
            name.erase(0, 1);
            continue;
        }
        bool cut = false;
        for (const auto& seq : kTraversals) {
            const size_t at = name.find(seq);
            if (at != std::u16string::npos) {
                name.erase(0, at + seq.size());
                cut = true;
                break;
            }
        }
        if (!cut) return name;
    }
}

bool entryNameStaysInside(const std::u16string& name) {
    if (name.empty() || name[0] == u'/' || name[0] == u'\\') return false;
    if (name.find(u':') != std::u16string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string::npos) end = name.size();
        int dots = 0;
        bool onlyDotsAndBlanks = end > start;
        for (size_t i = start; i < end; ++i) {
            if (name[i] == u'.') ++dots;
            else if (name[i] != u' ') onlyDotsAndBlanks = false;
        }
        // Windows trims trailing dots and blanks, so "..." and ".. " reach
        // the parent folder just like "..".
        if (onlyDotsAndBlanks && dots >= 2) return false;
        start = end + 1;
    }
    return true;
}

uint32_t entryAttributes(uint16_t versionMadeBy, uint32_t external) {
    switch (versionMadeBy >> 8) {
    case 0:   // MS-DOS
    case 7:   // Macintosh
    case 11:  // NTFS
    case 14:  // VFAT
        return external & 0x37u;
    default: {
        // Unix and the rest: the mode sits in the high 16 bits.
        uint32_t a = 0x20u;
        if ((external & 0x00800000u) == 0) a |= 0x01u;
        if (external & 0x40000000u) a |= 0x10u;
        return a;
    }
    }
}

DosDateTime splitDosTime(uint32_t v) {
    DosDateTime t;
    t.second = static_cast<int>(v & 0x1F) * 2;
    t.minute = static_cast<int>((v >> 5) & 0x3F);
    t.hour = static_cast<int>((v >> 11) & 0x1F);
    t.day = static_cast<int>((v >> 16) & 0x1F);
    t.month = static_cast<int>((v >> 21) & 0x0F);
    t.year = static_cast<int>((v >> 25) & 0x7F) + 1980;
    return t;
}

uint64_t unixTimeToFileTime(int32_t t) {
    return static_cast<uint64_t>(static_cast<int64_t>(t) + 11644473600LL) * 10000000ULL;
}

void applyExtendedTimestamp(const uint8_t* extra, size_t size, EntryTimes& times) {
    size_t pos = 0;
    while (pos + 4 <= size) {
        const uint16_t id = le16(extra + pos);
        const size_t len = le16(extra + pos + 2);
        const size_t data = pos + 4;
        if (id == 0x5455) {
            // The block may claim more than the field holds; only bytes that
            // are really there count.
            const size_t end = data + len < size ? data + len : size;
            if (data >= end) return;
            const uint8_t flags = extra[data];
            size_t at = data + 1;
            uint64_t* slots[3] = {&times.write, &times.access, &times.creation};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit))) continue;
                if (at + 4 > end) break;
                *slots[bit] = unixTimeToFileTime(static_cast<int32_t>(le32(extra + at)));
                at += 4;
            }
            return;
        }
        pos = data + len;
    }
}

}  // namespace imagotwin
