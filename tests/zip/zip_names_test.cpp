// Entry names, attributes and times as the reader derives them from the raw
// header fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip/zip_names.h"
#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace imagotwin {
namespace {

// Lets failures print names as UTF-8.
std::string utf8(const std::u16string& s) {
    return utf16ToUtf8(s);
}

// Drive letters, leading slashes and UNC prefixes are removed; an embedded .. drops everything
// before it, so a/b/../c becomes c, while x/../../y keeps the one .. left over as ../y.
TEST(ZipNames, CleaningDropsDrivesRootsAndEmbeddedTraversals) {
    struct Case {
        std::u16string raw, cleaned;
    } cases[] = {
        {u"C:\\a\\b.txt", u"a\\b.txt"},
        {u"x/../y", u"y"},
        {u"x/../../y", u"../y"},
        {u"../y", u"../y"},
        {u"..\\..\\x", u"x"},
        {u"/etc/passwd", u"etc/passwd"},
        {u"\\\\server\\share\\f", u"server\\share\\f"},
        {u"a\\..\\b", u"b"},
        {u"a/..\\b", u"b"},
        {u"a\\../b", u"b"},
        {u"a/b/../c", u"c"},
        {u"C:C:/x", u"x"},
        {u"/C:/x", u"x"},
        {u"dir/", u"dir/"},
        {u"a..b/c", u"a..b/c"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(cleanEntryName(c.raw)), utf8(c.cleaned)) << utf8(c.raw);
}

// Rejected: empty names, any .. component, absolute or drive paths, colons, components ending in a
// dot or space such as ... or ".. ", and Windows device names, where a superscript digit after COM
// counts like an ordinary one.
TEST(ZipNames, NamesThatLeaveTheFolderAreRecognised) {
    struct Case {
        std::u16string name;
        bool inside;
    } cases[] = {
        {u"a.txt", true},         {u"dir/sub/f.txt", true}, {u"dir\\f", true},
        {u"...txt", true},        {u"a/./b", true},         {u".hidden", true},
        {u"x..y/z", true},        {u"", false},             {u"../y", false},
        {u"..\\y", false},        {u"a/../b", false},       {u"a/..", false},
        {u"/abs", false},         {u"\\abs", false},        {u"C:x", false},
        {u"a/b:stream", false},   {u"...", false},          {u"a/.. /b", false},
        {u". ./x", false},        {u"a\\....\\b", false},
        // Windows device names, in any case and with any extension.
        {u"NUL", false},          {u"nul.txt", false},      {u"AUX.txt", false},
        {u"CON", false},          {u"sub/PRN", false},      {u"Com1.jpg", false},
        {u"lpt9", false},         {u"x\\CON .txt", false},  {u"COM\u00B9.txt", false},
        {u"a.tar/aux.tar.gz", false},
        {u"nul/x.txt", false},
        // Names that only start like a device are ordinary.
        {u"CONFIG.SYS", true},    {u"nullable.txt", true},  {u"COM10", true},
        {u"LPT0.txt", true},      {u"com", true},           {u"auxiliary/x", true},
        {u"x.con", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entryNameStaysInside(c.name), c.inside) << utf8(c.name);
}

// DOS-like hosts keep the low bits of external, masked to read-only, hidden, system, folder and
// archive (0x37); for Unix-like hosts the upper 16-bit mode decides: a folder adds 0x10, no write
// bit adds read-only 0x01, and every Unix case shown gets archive 0x20.
TEST(ZipNames, AttributesFollowTheHostSystem) {
    struct Case {
        uint16_t madeBy;
        uint32_t external;
        uint32_t attributes;
    } cases[] = {
        {0x0014, 0x21, 0x21},                      // MS-DOS: archive, read-only
        {0x0014, 0x12, 0x12},                      // MS-DOS: hidden folder
        {0x0B14, 0x27, 0x27},                      // NTFS
        {0x0E14, 0x04, 0x04},                      // VFAT
        {0x0714, 0x01, 0x01},                      // Macintosh
        {0x0014, 0xFFFFFFFF, 0x37},                // only the five known bits
        {0x031E, 0100644u << 16, 0x20},            // Unix 0644: archive only
        {0x031E, 0100444u << 16, 0x21},            // Unix 0444: read-only
        {0x031E, 040755u << 16, 0x30},             // Unix folder
        {0x031E, 040555u << 16, 0x31},
        {0x031E, (0100644u << 16) | 0x06, 0x20},   // DOS bits of a Unix entry ignored
        {0x1314, 0100600u << 16, 0x20},            // OS X counts as Unix-like
        {0x031E, 0, 0x21},                         // no mode: no write bit
    };
    for (const auto& c : cases)
        EXPECT_EQ(entryAttributes(c.madeBy, c.external), c.attributes)
            << std::hex << c.madeBy << " " << c.external;
}

// DOS dates count years from 1980 in 7 bits, up to 2107, and seconds in 2-second steps, so 58 is
// the last one; a raw 0 gives month and day 0, not a valid date.
TEST(ZipNames, DosTimeSplitsIntoItsFields) {
    struct Case {
        uint32_t raw;
        DosDateTime t;
    } cases[] = {
        {ziptest::dosTime(2020, 5, 17, 14, 30, 20), {2020, 5, 17, 14, 30, 20}},
        {ziptest::dosTime(1980, 1, 1, 0, 0, 0), {1980, 1, 1, 0, 0, 0}},
        {ziptest::dosTime(2107, 12, 31, 23, 59, 58), {2107, 12, 31, 23, 59, 58}},
        {0, {1980, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DosDateTime t = splitDosTime(c.raw);
        EXPECT_EQ(t.year, c.t.year);
        EXPECT_EQ(t.month, c.t.month);
        EXPECT_EQ(t.day, c.t.day);
        EXPECT_EQ(t.hour, c.t.hour);
        EXPECT_EQ(t.minute, c.t.minute);
        EXPECT_EQ(t.second, c.t.second);
    }
}

// FILETIME counts 100 ns ticks from 1601, the Unix epoch being 116444736000000000; each second
// adds 10^7, so 1614834367 adds 16148343670000000 to give 132593079670000000, and negative times
// count back.
TEST(ZipNames, UnixTimesBecomeFileTimes) {
    EXPECT_EQ(unixTimeToFileTime(0), 116444736000000000ULL);
    EXPECT_EQ(unixTimeToFileTime(1614834367), 132593079670000000ULL);
    EXPECT_EQ(unixTimeToFileTime(-1), 116444735990000000ULL);
    EXPECT_EQ(unixTimeToFileTime(INT32_MIN), 94969899520000000ULL);
}

// Builds an extended timestamp block: the 0x55 0x54 id bytes, a 16-bit little-endian length, a
// flag byte and each time as 4 little-endian bytes; claimedExtra overstates the length, so
// utBlock(3, {1000}, 40) claims 45 bytes but holds 5.
std::string utBlock(uint8_t flags, std::vector<uint32_t> times, int claimedExtra = 0) {
    std::string data(1, static_cast<char>(flags));
    for (uint32_t t : times)
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(t >> (8 * i)));
    const size_t claimed = data.size() + claimedExtra;
    std::string b = {0x55, 0x54, static_cast<char>(claimed & 0xFF), static_cast<char>(claimed >> 8)};
    return b + data;
}

TEST(ZipNames, ExtendedTimestampReplacesOnlyThePresentTimes) {
    // dos = 1 marks a time the block left alone; flag bit 1 is write, 2 access and 4 creation, as
    // the cases below use them.
    const uint64_t dos = 1, m = unixTimeToFileTime(1000), a = unixTimeToFileTime(2000),
                   c = unixTimeToFileTime(3000);
    // A well-formed block of another id with a four-byte payload, which the search must step over.
    const std::string other = {0x0A, 0x00, 0x04, 0x00, 1, 2, 3, 4};
    struct Case {
        const char* what;
        std::string extra;
        EntryTimes want;
    } cases[] = {
        {"all three", utBlock(7, {1000, 2000, 3000}), {m, a, c}},
        {"write only", utBlock(1, {1000}), {m, dos, dos}},
        {"access and creation", utBlock(6, {2000, 3000}), {dos, a, c}},
        {"flags promise more than the block holds", utBlock(7, {1000}), {m, dos, dos}},
        {"block claims more than the field holds", utBlock(3, {1000}, 40), {m, dos, dos}},
        {"after another block", other + utBlock(1, {1000}), {m, dos, dos}},
        {"first block wins", utBlock(1, {1000}) + utBlock(1, {3000}), {m, dos, dos}},
        {"no timestamp block", other, {dos, dos, dos}},
        {"cut block header", std::string("\x55\x54\x05", 3), {dos, dos, dos}},
        {"empty block", utBlock(0, {}), {dos, dos, dos}},
    };
    for (const auto& k : cases) {
        // Each case starts from the DOS time in all three fields, so anything still 1 was not
        // replaced.
        EntryTimes t{dos, dos, dos};
        applyExtendedTimestamp(reinterpret_cast<const uint8_t*>(k.extra.data()), k.extra.size(), t);
        EXPECT_EQ(t.write, k.want.write) << k.what;
        EXPECT_EQ(t.access, k.want.access) << k.what;
        EXPECT_EQ(t.creation, k.want.creation) << k.what;
    }
}

TEST(ZipNames, NamesKeepNoUnpairedSurrogates) {
    // As the Windows conversion without its strict flag: a surrogate spelled in
    // UTF-8 is malformed byte by byte, and an unpaired one becomes U+FFFD.
    const std::string encoded = "\xED\xA0\x80";
    EXPECT_EQ(utf8ToUtf16(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()),
              u"\uFFFD\uFFFD\uFFFD");
    // A lone low surrogate going the other way is replaced the same way.
    EXPECT_EQ(utf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace imagotwin
