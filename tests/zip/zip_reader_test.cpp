// ZipReader on archives assembled in code: listing, extraction, the end
// record search, ZIP64 records, and damaged or hostile archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zip/zip_names.h"
#include "zip/zip_reader.h"
#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace imagotwin {
namespace {

using ziptest::Bytes;
using ziptest::Entry;
using ziptest::Options;
using ziptest::ScratchDir;
namespace fs = std::filesystem;

// Opens a reader over bytes held in memory instead of a file; a null result means the archive was
// refused, which many tests below assert with EXPECT_FALSE.
std::unique_ptr<ZipReader> openBytes(const Bytes& bytes) {
    return ZipReader::Open(memoryArchiveSource(bytes));
}

std::string name8(const ArchiveEntryInfo& info) {
    return utf16ToUtf8(info.name);
}

// Asking for index -1 is how the reader reports its entry count: the count comes back in
// info.index, and the name is left empty, as the index test further down checks.
int32_t countOf(ZipReader& zip) {
    ArchiveEntryInfo info;
    EXPECT_EQ(zip.GetEntry(-1, info), ZipStatus::Ok);
    return info.index;
}

// Reads the current entry whole through the low-level calls.
std::string readWhole(ZipReader& zip, const char* password, EntryStatus* closeStatus = nullptr,
                      uint32_t chunk = 4096) {
    // Failures come back as marker strings instead of content, so a failed EXPECT_EQ prints what
    // went wrong next to the expected text.
    if (zip.OpenEntry(password) != EntryStatus::Ok) return "<not opened>";
    std::string out;
    std::vector<char> buf(chunk);
    for (;;) {
        bool atEnd = false;
        const int n = zip.ReadEntry(buf.data(), chunk, atEnd);
        // A negative return is an EntryStatus value cast to int; the state test below compares it
        // with static_cast<int>(EntryStatus::BadParameter).
        if (n < 0) return "<error " + std::to_string(n) + ">";
        out.append(buf.data(), static_cast<size_t>(n));
        if (atEnd) break;
        // Zero bytes without the end flag would make this loop spin forever, so it is reported as
        // a stall.
        if (n == 0) return "<stalled>";
    }
    // The close is reached only after a whole read, so its status carries the CRC-32 verdict; a
    // partly read entry closes Ok, as the state test shows.
    const EntryStatus st = zip.CloseEntry();
    if (closeStatus) *closeStatus = st;
    return out;
}

// Builds an extra block with id 0x5455: one flags byte, then each time as a little-endian 32-bit
// Unix time, in the order given. Flags 7 with three times gives write, access and creation in the
// listing test.
std::string utExtra(uint8_t flags, std::vector<uint32_t> times) {
    Bytes d{flags};
    for (uint32_t t : times) ziptest::put32(d, t);
    return ziptest::extraBlock(0x5455, d);
}

// The entries cover a Unix folder, a deflated file with timestamps, a DOS-made entry with a drive
// in its name, a read-only mode and a name that climbs out of its folder.
TEST(ZipReader, ListsNamesAttributesSizesAndTimes) {
    ScratchDir dir;
    Entry folder{.name = "docs/", .external = 040755u << 16};
    Entry text{.name = "docs/readme.txt", .data = std::string(3000, 'r'), .method = 8,
               .localExtra = utExtra(7, {1000000000, 1000000100, 999999900})};
    Entry dos{.name = "C:\\evil\\x.txt", .data = "x", .versionMadeBy = 0x0014, .external = 0x23};
    Entry locked{.name = "locked.txt", .data = "ro", .external = 0100444u << 16};
    Entry traversal{.name = "a/../../up.txt", .data = "up"};
    ziptest::writeFile(dir / "a.zip", ziptest::build({folder, text, dos, locked, traversal}));

    // The expected attributes follow the Unix mode in the high 16 bits of the external field: a
    // folder mode gives 0x30, a file 0x20, and mode 0444 adds 0x01 for 0x21. The DOS entry's 0x23
    // comes through as is. Names lose a drive prefix, and a/../ collapses while the leading ../
    // stays.
    auto zip = ZipReader::Open(dir / "a.zip");
    ASSERT_TRUE(zip);
    ASSERT_EQ(countOf(*zip), 5);
    struct Want {
        std::string name;
        uint32_t attributes;
        int64_t compressed, uncompressed;
    } want[] = {
        {"docs/", 0x30, 0, 0},
        {"docs/readme.txt", 0x20, static_cast<int64_t>(ziptest::rawDeflate(text.data).size()), 3000},
        {"evil\\x.txt", 0x23, 1, 1},
        {"locked.txt", 0x21, 2, 2},
        {"../up.txt", 0x20, 2, 2},
    };
    for (int32_t i = 0; i < 5; ++i) {
        ArchiveEntryInfo info;
        ASSERT_EQ(zip->GetEntry(i, info), ZipStatus::Ok) << i;
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(name8(info), want[i].name);
        EXPECT_EQ(info.attributes, want[i].attributes) << want[i].name;
        EXPECT_EQ(info.compressedSize, want[i].compressed) << want[i].name;
        EXPECT_EQ(info.uncompressedSize, want[i].uncompressed) << want[i].name;
    }
    // Entry 1 carries three times in its extra block, and each one must reach its own field,
    // converted from Unix seconds by fileTimeOfUnix.
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    EXPECT_EQ(info.writeTime, ziptest::fileTimeOfUnix(1000000000));
    EXPECT_EQ(info.accessTime, ziptest::fileTimeOfUnix(1000000100));
    EXPECT_EQ(info.creationTime, ziptest::fileTimeOfUnix(999999900));
    EXPECT_EQ(zip->Close(), ZipStatus::Ok);
}

// Without a timestamp extra block the packed DOS time is read as local time, so the result depends
// on the machine's zone; the test only bounds how far it can move from the UTC reading.
TEST(ZipReader, DosTimeIsLocalTimeTakenToUtc) {
    Entry e{.name = "t.txt", .data = "t", .time = ziptest::dosTime(2020, 5, 17, 14, 30, 20)};
    Entry bad{.name = "bad-date.txt", .data = "b", .time = ziptest::dosTime(2021, 2, 30, 0, 0, 0)};
    auto zip = openBytes(ziptest::build({e, bad}));
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    // The constant is in 100-nanosecond ticks, the unit the shift checks below also use
    // (10,000,000 per second).
    const int64_t asUtc = 132341994200000000LL;  // 2020-05-17 14:30:20 UTC
    const int64_t shift = static_cast<int64_t>(info.writeTime) - asUtc;
    // Whatever the zone, the shift is whole quarter hours of at most 14 hours.
    EXPECT_EQ(shift % (15LL * 60 * 10000000), 0);
    EXPECT_LE(std::llabs(shift), 14LL * 3600 * 10000000);
    // With only a DOS time, the access and creation times copy the write time.
    EXPECT_EQ(info.accessTime, info.writeTime);
    EXPECT_EQ(info.creationTime, info.writeTime);
    // February 30 packs into a DOS time without complaint, but the reader must turn it into 0
    // instead of rolling it into March.
    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    EXPECT_EQ(info.writeTime, 0u);
}

// The cases jump around and repeat an index, so the reader must support random access, not just a
// forward walk. A refused index must also leave info with an empty name, which the loop checks for
// every failing case.
TEST(ZipReader, EntryIndexesOutsideTheArchiveAreRefused) {
    Entry a{.name = "a", .data = "A"}, b{.name = "b", .data = "B"}, c{.name = "c", .data = "C"};
    auto zip = openBytes(ziptest::build({a, b, c}));
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    struct Case {
        int32_t index;
        ZipStatus status;
        const char* name;
    } cases[] = {
        {2, ZipStatus::Ok, "c"},           {0, ZipStatus::Ok, "a"},
        {1, ZipStatus::Ok, "b"},           {1, ZipStatus::Ok, "b"},
        {3, ZipStatus::BadArgument, ""},   {-2, ZipStatus::BadArgument, ""},
        {INT32_MAX, ZipStatus::BadArgument, ""}, {INT32_MIN, ZipStatus::BadArgument, ""},
        {0, ZipStatus::Ok, "a"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(zip->GetEntry(k.index, info), k.status) << k.index;
        EXPECT_EQ(name8(info), k.name) << k.index;
    }
    // After the failed lookups, -1 still gives the count 3.
    EXPECT_EQ(zip->GetEntry(-1, info), ZipStatus::Ok);
    EXPECT_EQ(info.index, 3);
    EXPECT_TRUE(info.name.empty());
    ScratchDir dir;
    // Extraction uses the same range check, and a refused index creates nothing at the target.
    EXPECT_EQ(zip->ExtractEntry(3, dir / "x"), ZipStatus::BadArgument);
    EXPECT_EQ(zip->ExtractEntry(-1, dir / "x"), ZipStatus::BadArgument);
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// Sizes sit at 0, at 1 and on either side of 16384, for stored, deflated and encrypted entries.
// The descriptor case sets flag 8, so the builder takes the cipher's check byte from the time, not
// from the CRC.
TEST(ZipReader, ExtractsStoredDeflatedAndEncryptedEntries) {
    ScratchDir dir;
    struct Case {
        std::string name;
        size_t size;
        uint16_t method;
        bool encrypt;
        uint16_t flags;
    } cases[] = {
        {"empty-stored", 0, 0, false, 0},      {"empty-deflated", 0, 8, false, 0},
        {"one", 1, 0, false, 0},               {"piece-1", 16383, 8, false, 0},
        {"piece", 16384, 0, false, 0},         {"piece+1", 16385, 8, false, 0},
        {"big-stored", 200000, 0, false, 0},   {"big-deflated", 200000, 8, false, 0},
        {"enc-stored", 20000, 0, true, 0},     {"enc-deflated", 40000, 8, true, 0},
        {"enc-descriptor", 500, 8, true, 8},   {"enc-empty", 0, 0, true, 0},
    };
    std::vector<Entry> entries;
    for (const auto& c : cases) {
        Entry e{.name = c.name, .data = ziptest::pseudoRandom(c.size, static_cast<uint32_t>(c.size)),
                .method = c.method, .flags = c.flags, .encrypt = c.encrypt};
        // Deflated entries keep half their random bytes and fill the rest with 'z', so the stream
        // holds both literals and back-references. For 16385 that is 8192 random bytes and 8193
        // 'z's.
        if (c.method == 8) e.data = e.data.substr(0, c.size / 2) + std::string(c.size - c.size / 2, 'z');
        entries.push_back(e);
    }
    ziptest::writeFile(dir / "a.zip", ziptest::build(entries));
    auto zip = ZipReader::Open(dir / "a.zip");
    ASSERT_TRUE(zip);
    for (size_t i = 0; i < entries.size(); ++i) {
        const fs::path target = dir / "out" / entries[i].name;
        EXPECT_EQ(zip->ExtractEntry(static_cast<int32_t>(i), target), ZipStatus::Ok) << entries[i].name;
        EXPECT_EQ(ziptest::readFile(target), entries[i].data) << entries[i].name;
    }
    // The same entries through the low-level calls, in odd chunk sizes.
    ArchiveEntryInfo info;
    // Entry 7 is big-deflated; each pass selects it again with GetEntry, then reads it whole in
    // chunks from 1 byte to 100000.
    for (uint32_t chunk : {1u, 7u, 16384u, 100000u}) {
        ASSERT_EQ(zip->GetEntry(7, info), ZipStatus::Ok);
        // The status starts out as something other than Ok, so the check below proves CloseEntry
        // wrote it.
        EntryStatus closed = EntryStatus::BadParameter;
        EXPECT_EQ(readWhole(*zip, nullptr, &closed, chunk), entries[7].data) << chunk;
        EXPECT_EQ(closed, EntryStatus::Ok);
    }
}

// The target path is used as given, whatever the entry's own name; missing parent folders are
// created, as with y/a/b.
TEST(ZipReader, ExtractionCreatesFoldersAndSetsTimes) {
    ScratchDir dir;
    Entry folder{.name = "top/inner/", .external = 040755u << 16};
    // A DOS-made folder: the name ends in a backslash and the external attribute is 0x10.
    Entry dosFolder{.name = "dosdir\\", .versionMadeBy = 0x0014, .external = 0x10};
    Entry file{.name = "top/inner/deep/f.txt", .data = "deep", .localExtra = utExtra(1, {1234567890})};
    auto zip = openBytes(ziptest::build({folder, dosFolder, file}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->ExtractEntry(0, dir / "x" / "top" / "inner"), ZipStatus::Ok);
    EXPECT_TRUE(fs::is_directory(dir / "x" / "top" / "inner"));
    EXPECT_EQ(zip->ExtractEntry(1, dir / "dosdir"), ZipStatus::Ok);
    EXPECT_TRUE(fs::is_directory(dir / "dosdir"));
    const fs::path f = dir / "y" / "a" / "b" / "f.txt";
    EXPECT_EQ(zip->ExtractEntry(2, f), ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(f), "deep");
    // The extracted file's write time comes from the entry's extra block, not from the moment of
    // extraction.
    EXPECT_EQ(ziptest::writeTimeOf(f), ziptest::fileTimeOfUnix(1234567890));
    // A folder entry writes no file, and a folder that cannot be made is an error.
    ziptest::writeFile(dir / "blocker", {1});
    EXPECT_EQ(zip->ExtractEntry(0, dir / "blocker" / "sub"), ZipStatus::CannotOpen);
    EXPECT_EQ(zip->ExtractEntry(2, dir / "blocker" / "f.txt"), ZipStatus::CannotOpen);
}

// The reader is opened while the current folder is dir, and the current folder then changes.
// Relative targets must still land under dir and never under elsewhere.
TEST(ZipReader, RelativeTargetsStartInTheFolderCurrentAtOpen) {
    ScratchDir dir;
    Entry e{.name = "r.txt", .data = "relative"};
    ziptest::writeFile(dir / "a.zip", ziptest::build({e}));
    fs::create_directories(dir / "elsewhere");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    auto zip = ZipReader::Open("a.zip");
    fs::current_path(dir / "elsewhere");
    ASSERT_TRUE(zip);
    const ZipStatus st = zip->ExtractEntry(0, fs::path("rel") / "r.txt");
    const ZipStatus bare = zip->ExtractEntry(0, "bare.txt");
    // The current folder is restored before any check, so a failed expectation does not leave it
    // changed for later tests.
    fs::current_path(before);
    EXPECT_EQ(st, ZipStatus::Ok);
    EXPECT_EQ(bare, ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(dir / "rel" / "r.txt"), "relative");
    EXPECT_EQ(ziptest::readFile(dir / "bare.txt"), "relative");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "rel"));
}

// The 65535-character name is listed cut to 259 UTF-16 units. A target path that is too long must
// be refused with CannotOpen rather than shortened.
TEST(ZipReader, PathsBeyondTheLimitAreRefusedNotCut) {
    ScratchDir dir;
    Entry e{.name = std::string(65535, 'n'), .data = "long name"};
    auto zip = openBytes(ziptest::build({e}));
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, std::u16string(259, u'n'));
    // The file name is sized so that dir, one separator and the name add up to 301 UTF-16 units.
    const fs::path tooLong = dir / std::string(300 - dir.path().u16string().size(), 'p');
    EXPECT_EQ(zip->ExtractEntry(0, tooLong), ZipStatus::CannotOpen);
    EXPECT_EQ(zip->ExtractEntry(0, dir / "short.txt"), ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(dir / "short.txt"), "long name");
}

// The end record is 22 bytes when empty, so a comment of length L puts its signature 22 + L bytes
// before the end. For example, 1002 gives 1024 and 2026 gives 2048, and 65513 + 22 reaches 65535.
TEST(ZipReader, EndRecordIsFoundBehindCommentsAndPrefixes) {
    ScratchDir dir;
    Entry e{.name = "hello.txt", .data = "hello", .method = 8};
    // Comment lengths around the 1,024-byte steps of the backwards search,
    // so that the signature falls on and across window edges.
    const size_t comments[] = {0, 1, 1001, 1002, 1003, 1004, 1005, 1006, 2025, 2026, 2027,
                               2028, 2029, 40000, 65513, 65535};
    // The 70000-byte prefix makes the file longer than the largest comment plus the end record.
    for (size_t prefix : {size_t{0}, size_t{70000}}) {
        for (size_t len : comments) {
            Options opt{.prefix = std::string(prefix, 'P'), .comment = std::string(len, 'c')};
            auto zip = openBytes(ziptest::build({e}, opt));
            ASSERT_TRUE(zip) << "comment " << len << " prefix " << prefix;
            ArchiveEntryInfo info;
            ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok) << len;
            EXPECT_EQ(readWhole(*zip, nullptr), "hello") << len << " " << prefix;
        }
    }
    // A comment that itself looks like an end record hides the real one: the
    // nearest signature to the end wins and its fields decide.
    Options fake{.comment = std::string("PK\x05\x06", 4) + std::string(30, '\xFF')};
    // The fake record's 0xFF fields describe no usable archive, so the open fails even though a
    // valid record sits further back.
    EXPECT_FALSE(openBytes(ziptest::build({e}, fake)));
}

// All five entries use ZIP64 extra blocks, and the end uses the ZIP64 record and locator, so the
// classic fields all hold their overflow values.
TEST(ZipReader, Zip64RecordsCarrySizesOffsetsAndCounts) {
    ScratchDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(Entry{.name = "z" + std::to_string(i), .data = std::string(1000 + i, 'a' + i),
                                .method = static_cast<uint16_t>(i % 2 ? 8 : 0), .zip64 = true});
    Options opt{.prefix = "", .zip64End = true};
    auto zip = openBytes(ziptest::build(entries, opt));
    ASSERT_TRUE(zip);
    ASSERT_EQ(countOf(*zip), 5);
    // The entries are read from last to first, so each one must be found through its own central
    // header and local offset.
    for (int i = 4; i >= 0; --i) {
        ArchiveEntryInfo info;
        ASSERT_EQ(zip->GetEntry(i, info), ZipStatus::Ok);
        EXPECT_EQ(info.uncompressedSize, 1000 + i);
        EXPECT_EQ(readWhole(*zip, nullptr), entries[i].data);
    }
    // Without its locator the ZIP64 record is not consulted, and the classic
    // record's 0xFFFF counts and 0xFFFFFFFF offset do not make an archive.
    Bytes noLocator = ziptest::build(entries, opt);
    // With no comment, the end record is the last 22 bytes, and the 20-byte locator sits right
    // before it. Changing the locator's first byte breaks its signature.
    const size_t end = noLocator.size() - 22;
    noLocator[end - 20] = 'X';
    EXPECT_FALSE(openBytes(noLocator));
}

// The builder writes every offset relative to the archive's own start, so opening the file only
// works if the reader accounts for the 123459 bytes in front.
TEST(ZipReader, BytesBeforeTheArchiveShiftEveryOffset) {
    ScratchDir dir;
    Entry a{.name = "a.txt", .data = std::string(5000, 'a'), .method = 8};
    Entry b{.name = "b.txt", .data = "bee"};
    Options opt{.prefix = "MZ" + ziptest::pseudoRandom(123457, 9)};
    ziptest::writeFile(dir / "setup.exe", ziptest::build({a, b}, opt));
    auto zip = ZipReader::Open(dir / "setup.exe");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->ExtractEntry(0, dir / "a.txt"), ZipStatus::Ok);
    EXPECT_EQ(zip->ExtractEntry(1, dir / "b.txt"), ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(dir / "a.txt"), a.data);
    EXPECT_EQ(ziptest::readFile(dir / "b.txt"), "bee");
}

// Each case breaks one field of the end records. The two large ZIP64 counts, 3,000,000 and
// 0x80000000 (past INT32_MAX), claim more than the one header present, as does the count of 2 in
// the last case.
TEST(ZipReader, ArchivesWithoutAUsableEndRecordAreRefused) {
    ScratchDir dir;
    Entry e{.name = "e", .data = "e"};
    const Bytes good = ziptest::build({e});
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"just a signature", {'P', 'K', 5, 6}},
        {"no end record", Bytes(5000, 'x')},
        {"second disk", ziptest::build({e}, {.endDisk = 1})},
        {"counts differ", ziptest::build({e}, {.countOnDisk = 1, .countTotal = 2})},
        {"directory past the end record", ziptest::build({e}, {.cdOffset = 0x7FFFFFFF})},
        {"millions of entries claimed", ziptest::build({e}, {.zip64End = true, .countZip64 = 3000000})},
        {"more entries than an index holds",
         ziptest::build({e}, {.zip64End = true, .countZip64 = 0x80000000ULL})},
        {"more entries than the directory holds", ziptest::build({e}, {.countOnDisk = 2, .countTotal = 2})},
    };
    for (const auto& c : cases) EXPECT_FALSE(openBytes(c.bytes)) << c.what;
    // Every truncation loses the end record.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(openBytes(Bytes(good.begin(), good.begin() + static_cast<long>(n)))) << n;
    // A missing file and a folder both fail to open.
    EXPECT_FALSE(ZipReader::Open(dir / "missing.zip"));
    EXPECT_FALSE(ZipReader::Open(dir.path()));
    // An empty archive is an archive.
    auto empty = openBytes(ziptest::build({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(countOf(*empty), 0);
    // No entry has been selected, since the archive has none, so opening one is refused.
    EXPECT_EQ(empty->OpenEntry(nullptr), EntryStatus::BadParameter);
}

// list is the status GetEntry must return and extract the status ExtractEntry must return. The
// local header is checked against the central one when the entry is listed, so header mismatches
// fail at listing, while damage to the data shows only on extraction.
TEST(ZipReader, DamagedEntriesGiveTheirStatus) {
    const std::string text = ziptest::pseudoRandom(30000, 5) + std::string(30000, 'q');
    const std::string deflated = ziptest::rawDeflate(text);
    struct Case {
        const char* what;
        Entry entry;
        ZipStatus list, extract;
        bool fileLeft;
    } cases[] = {
        {"local signature", {.name = "f", .data = text, .localSignature = 0x04034b51},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"local method", {.name = "f", .data = text, .method = 8, .localMethod = 0},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"unsupported method", {.name = "f", .data = text, .method = 12},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"local CRC", {.name = "f", .data = text, .localCrc = 1},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"local CRC with data descriptor", {.name = "f", .data = text, .flags = 8, .localCrc = 0},
         ZipStatus::Ok, ZipStatus::Ok, true},
        {"local size", {.name = "f", .data = text, .localCompressedSize = 5},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"local size unknown", {.name = "f", .data = text, .localCompressedSize = 0xFFFFFFFF},
         ZipStatus::Ok, ZipStatus::Ok, true},
        {"local name length", {.name = "f", .data = text, .localNameLength = 2},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"local header past the end", {.name = "f", .data = text, .localOffset = 0x7FFFFFF0},
         ZipStatus::CorruptEntry, ZipStatus::CorruptEntry, false},
        {"AES marker without AES block", {.name = "f", .data = text, .method = 99, .flags = 1},
         ZipStatus::Ok, ZipStatus::CorruptEntry, false},
        {"wrong CRC", {.name = "f", .data = text, .method = 8, .crc = 12345},
         ZipStatus::Ok, ZipStatus::CorruptEntry, true},
        {"stored data shorter than declared",
         {.name = "f", .data = text, .uncompressedSize = text.size() + 10},
         ZipStatus::Ok, ZipStatus::DecompressFailed, true},
        {"deflate stream shorter than declared",
         {.name = "f", .data = text, .method = 8, .uncompressedSize = text.size() + 10},
         ZipStatus::Ok, ZipStatus::DecompressFailed, true},
        {"compressed size cuts the stream",
         {.name = "f", .data = text, .method = 8, .compressedSize = deflated.size() / 2},
         ZipStatus::Ok, ZipStatus::DecompressFailed, true},
        {"garbage deflate data",
         {.name = "f", .data = text, .method = 8, .payload = std::string(2000, '\xFF')},
         ZipStatus::Ok, ZipStatus::DecompressFailed, true},
        {"wrong check byte",
         {.name = "f", .data = text, .encrypt = true,
          .payload = ziptest::encryptTraditional(text, static_cast<uint8_t>(~(ziptest::crcOf(text) >> 24)))},
         ZipStatus::Ok, ZipStatus::BadPassword, true},
    };
    // Each case gets a fresh folder and archive, with a good entry in front to show the reader
    // still works afterwards.
    for (const auto& c : cases) {
        ScratchDir dir;
        Entry ok{.name = "ok.txt", .data = "fine"};
        auto zip = openBytes(ziptest::build({ok, c.entry}));
        ASSERT_TRUE(zip) << c.what;
        ArchiveEntryInfo info;
        EXPECT_EQ(zip->GetEntry(1, info), c.list) << c.what;
        const fs::path target = dir / "out" / "f";
        EXPECT_EQ(zip->ExtractEntry(1, target), c.extract) << c.what;
        // Whether a partial or unverified output stays on disk is part of each case's contract.
        EXPECT_EQ(fs::exists(target), c.fileLeft) << c.what;
        // A CRC-32 mismatch leaves the whole written file in place.
        if (c.extract == ZipStatus::Ok || (c.extract == ZipStatus::CorruptEntry && c.fileLeft)) {
            EXPECT_EQ(ziptest::readFile(target), text) << c.what;
        }
        // The archive stays usable after a damaged entry.
        EXPECT_EQ(zip->ExtractEntry(0, dir / "ok.txt"), ZipStatus::Ok) << c.what;
        EXPECT_EQ(ziptest::readFile(dir / "ok.txt"), "fine") << c.what;
    }
}

// The central directory is walked in order, so a bad signature on entry 1 also cuts off entry 2. A
// failed lookup leaves no entry selected, so OpenEntry is refused, while entry 0 still lists.
TEST(ZipReader, ABrokenCentralHeaderStopsTheWalkThere) {
    Entry a{.name = "a", .data = "A"}, c{.name = "c", .data = "C"};
    Entry b{.name = "b", .data = "B", .centralSignature = 0x12345678};
    auto zip = openBytes(ziptest::build({a, b, c}));
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    EXPECT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(zip->GetEntry(1, info), ZipStatus::CorruptEntry);
    EXPECT_EQ(zip->GetEntry(2, info), ZipStatus::CorruptEntry);
    EXPECT_EQ(zip->OpenEntry(nullptr), EntryStatus::BadParameter);
    EXPECT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(name8(info), "a");
}

// 16 MiB of zeros deflate to a small stream, but the entry declares 1024 bytes. The first entry
// keeps the CRC of all 16 MiB, so output stops at 1024 bytes and fails the check. The second
// carries the CRC of those 1024 bytes and passes.
TEST(ZipReader, DeflateBombDeliversNoMoreThanTheDeclaredSize) {
    ScratchDir dir;
    const std::string huge(16u << 20, '\0');
    const std::string first(huge.substr(0, 1024));
    Entry claimsFull{.name = "bomb", .data = huge, .method = 8, .uncompressedSize = 1024};
    Entry honestCrc = claimsFull;
    honestCrc.crc = ziptest::crcOf(first);
    auto zip = openBytes(ziptest::build({claimsFull, honestCrc}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->ExtractEntry(0, dir / "bomb0"), ZipStatus::CorruptEntry);
    EXPECT_EQ(fs::file_size(dir / "bomb0"), 1024u);
    EXPECT_EQ(zip->ExtractEntry(1, dir / "bomb1"), ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(dir / "bomb1"), first);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    ASSERT_EQ(zip->OpenEntry(nullptr), EntryStatus::Ok);
    std::vector<char> buf(1 << 20);
    bool atEnd = false;
    // Even with a 1 MiB buffer a single read yields 1024 bytes and ends the entry; a further read
    // yields 0 and keeps the end flag.
    EXPECT_EQ(zip->ReadEntry(buf.data(), static_cast<uint32_t>(buf.size()), atEnd), 1024);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(zip->ReadEntry(buf.data(), static_cast<uint32_t>(buf.size()), atEnd), 0);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(zip->CloseEntry(), EntryStatus::Ok);
}

TEST(ZipReader, LowLevelCallsCheckTheirState) {
    Entry good{.name = "g", .data = "good data", .method = 8};
    Entry badCrc{.name = "b", .data = "bad data", .crc = 7};
    auto zip = openBytes(ziptest::build({good, badCrc}));
    ASSERT_TRUE(zip);
    char buf[64];
    // atEnd starts true so the check below shows the failed read cleared it.
    bool atEnd = true;
    EXPECT_EQ(zip->ReadEntry(buf, sizeof buf, atEnd), static_cast<int>(EntryStatus::BadParameter));
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(zip->CloseEntry(), EntryStatus::BadParameter);

    ArchiveEntryInfo info;
    // Entry 1 has a wrong CRC, yet its data reads out in full; only the close reports CrcMismatch.
    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    EntryStatus closed = EntryStatus::Ok;
    EXPECT_EQ(readWhole(*zip, nullptr, &closed), "bad data");
    EXPECT_EQ(closed, EntryStatus::CrcMismatch);

    // A partly read entry closes without a CRC verdict.
    ASSERT_EQ(zip->OpenEntry(nullptr), EntryStatus::Ok);
    EXPECT_EQ(zip->ReadEntry(buf, 3, atEnd), 3);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(zip->CloseEntry(), EntryStatus::Ok);

    // Listing closes an open entry.
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    ASSERT_EQ(zip->OpenEntry(nullptr), EntryStatus::Ok);
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(zip->ReadEntry(buf, sizeof buf, atEnd), static_cast<int>(EntryStatus::BadParameter));
    EXPECT_EQ(readWhole(*zip, nullptr), "good data");
}

TEST(ZipReader, ClosingEndsTheReader) {
    Entry e{.name = "e", .data = "e"};
    auto zip = openBytes(ziptest::build({e}));
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    ASSERT_EQ(zip->OpenEntry(nullptr), EntryStatus::Ok);
    // Closing with an entry still open succeeds. After that every call is refused: list and
    // extract with NotOpen, OpenEntry with BadParameter, and the free function with NotOpen on a
    // closed reader and BadArgument on null.
    EXPECT_EQ(zip->Close(), ZipStatus::Ok);
    EXPECT_EQ(zip->Close(), ZipStatus::NotOpen);
    EXPECT_EQ(zip->GetEntry(0, info), ZipStatus::NotOpen);
    EXPECT_EQ(zip->ExtractEntry(0, "x"), ZipStatus::NotOpen);
    EXPECT_EQ(zip->OpenEntry(nullptr), EntryStatus::BadParameter);
    EXPECT_EQ(closeZipReader(nullptr), ZipStatus::BadArgument);
    EXPECT_EQ(closeZipReader(zip.get()), ZipStatus::NotOpen);
}

// Cutting seven bytes out anywhere shifts every later offset: the reader
// must answer each call with a status and write only where it is told.
TEST(ZipReader, BytesCutFromAnywhereNeverEscapeTheTarget) {
    ScratchDir dir;
    Entry a{.name = "sub/a.txt", .data = std::string(300, 'a'), .method = 8};
    Entry b{.name = "b.txt", .data = "bbbb", .encrypt = true};
    Entry c{.name = "../c.txt", .data = std::string(100, 'c'), .localExtra = utExtra(1, {5})};
    const Bytes good = ziptest::build({a, b, c}, {.comment = "note"});
    fs::create_directories(dir / "t");
    // Every position where seven bytes fit is tried, including cuts inside headers, names, data
    // and the end record.
    for (size_t at = 0; at + 7 <= good.size(); ++at) {
        Bytes cut = good;
        cut.erase(cut.begin() + static_cast<long>(at), cut.begin() + static_cast<long>(at + 7));
        auto zip = openBytes(cut);
        // A refused archive is acceptable; only archives that open are checked further.
        if (!zip) continue;
        ArchiveEntryInfo info;
        zip->GetEntry(-1, info);
        for (int32_t i = 0; i < info.index; ++i) {
            ArchiveEntryInfo e;
            // Entries that fail to list are skipped; extraction results are not checked, only
            // where and how much they write.
            if (zip->GetEntry(i, e) != ZipStatus::Ok) continue;
            zip->ExtractEntry(i, dir / "t" / "out");
            if (fs::is_regular_file(dir / "t" / "out")) {
                // Whatever lands at the target may not exceed the size the listing declared.
                EXPECT_LE(fs::file_size(dir / "t" / "out"), static_cast<uintmax_t>(e.uncompressedSize));
            }
            std::error_code ec;
            // Owner write is added back before removal in case extraction made the output
            // read-only; the error_code keeps both calls from throwing when nothing was written.
            fs::permissions(dir / "t" / "out", fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove_all(dir / "t" / "out", ec);
        }
    }
    // Only t may exist in dir, so nothing from sub/ or ../c.txt was written anywhere but the given
    // target.
    for (const auto& item : fs::directory_iterator(dir.path()))
        EXPECT_EQ(item.path().filename(), "t");
    EXPECT_TRUE(fs::is_empty(dir / "t"));
}

}  // namespace
}  // namespace imagotwin
