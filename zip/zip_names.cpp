// Entry names, attributes and times of ZIP entries.
#include "zip/zip_names.h"

#include "common/ascii.h"
#include "zip/zip_bytes.h"

namespace imagotwin {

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

namespace {

// Windows opens a device instead of a file for these names, whatever the
// folder, the extension ("NUL.txt", "aux.tar.gz") and trailing blanks
// ("CON .txt"): a file written there is silently lost or the write fails.
bool isReservedDeviceName(std::u16string_view component) {
    std::u16string_view base = component.substr(0, component.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
    const std::u16string upper = asciiUpper(base);
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL") return true;
    if (upper.size() == 4 && (upper.compare(0, 3, u"COM") == 0 || upper.compare(0, 3, u"LPT") == 0)) {
        const char16_t digit = upper[3];
        // The superscript digits one to three count as well.
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
               digit == u'\u00B3';
    }
    return false;
}

}  // namespace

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
        if (isReservedDeviceName(std::u16string_view(name).substr(start, end - start))) return false;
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
