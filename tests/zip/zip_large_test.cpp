// An archive above 4 GiB, written as a sparse file: a stored entry larger
// than 4 GiB and a second entry whose local header lies beyond 4 GiB, both
// reachable only through ZIP64 fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zip/zip_names.h"
#include "zip/zip_reader.h"
#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace imagotwin {
namespace {

using ziptest::Bytes;
namespace fs = std::filesystem;

// Seeks with 64-bit offsets, since the writes land past 4 GiB, beyond what a 32-bit long offset
// reaches.
bool seekTo(std::FILE* f, uint64_t pos) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(pos), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

bool putAt(std::FILE* f, uint64_t pos, const Bytes& b) {
    // Writing past the current end extends the file; the unwritten gaps read back as zeros.
    return seekTo(f, pos) && std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

// Builds a local file header with version 45, no flags, stored method and equal compressed and
// uncompressed sizes; 0xFFFFFFFF in size32 sends a reader to the ZIP64 extra field.
Bytes localHeader(const std::string& name, uint32_t crc, uint32_t size32, const std::string& extra) {
    Bytes b;
    ziptest::put32(b, 0x04034b50);
    ziptest::put16(b, 45), ziptest::put16(b, 0), ziptest::put16(b, 0);
    ziptest::put32(b, ziptest::dosTime(2023, 1, 2, 3, 4, 6));
    ziptest::put32(b, crc);
    ziptest::put32(b, size32), ziptest::put32(b, size32);
    ziptest::put16(b, static_cast<uint32_t>(name.size()));
    ziptest::put16(b, static_cast<uint32_t>(extra.size()));
    ziptest::putBytes(b, name);
    ziptest::putBytes(b, extra);
    return b;
}

Bytes centralHeader(const std::string& name, uint32_t crc, uint32_t size32, uint32_t offset32,
                    const std::string& extra) {
    Bytes b;
    ziptest::put32(b, 0x02014b50);
    // Version made by 0x032D puts Unix in the high byte, so the external attributes below carry
    // mode 0644 in their upper 16 bits.
    ziptest::put16(b, 0x032D), ziptest::put16(b, 45), ziptest::put16(b, 0), ziptest::put16(b, 0);
    ziptest::put32(b, ziptest::dosTime(2023, 1, 2, 3, 4, 6));
    ziptest::put32(b, crc);
    ziptest::put32(b, size32), ziptest::put32(b, size32);
    ziptest::put16(b, static_cast<uint32_t>(name.size()));
    ziptest::put16(b, static_cast<uint32_t>(extra.size()));
    ziptest::put16(b, 0), ziptest::put16(b, 0), ziptest::put16(b, 0);
    ziptest::put32(b, 0100644u << 16);
    ziptest::put32(b, offset32);
    ziptest::putBytes(b, name);
    ziptest::putBytes(b, extra);
    return b;
}

TEST(ZipLarge, EntriesAndOffsetsBeyondFourGiB) {
    ziptest::ScratchDir dir;
    const fs::path path = dir / "large.zip";
    // 5 GiB plus 3 bytes, too large for any 32-bit size field.
    const uint64_t bigSize = (5ULL << 30) + 3;
    const std::string head = "BEGIN-of-the-big-entry";
    const std::string tail = "tail data";
    // The big entry is never read to its end, so its CRC-32 is not needed.

    Bytes sizes;
    // The ZIP64 block holds uncompressed and compressed size, 8 bytes each.
    ziptest::put64(sizes, bigSize), ziptest::put64(sizes, bigSize);
    const Bytes bigLocal = localHeader("big.bin", 0, 0xFFFFFFFF, ziptest::extraBlock(1, sizes));
    const uint64_t bigData = bigLocal.size();
    // The tail's header starts right after the big entry's data, past 5 GiB.
    const uint64_t tailOffset = bigData + bigSize;
    const Bytes tailLocal = localHeader("tail.txt", ziptest::crcOf(tail), static_cast<uint32_t>(tail.size()), "");

    Bytes tailOffset64;
    ziptest::put64(tailOffset64, tailOffset);
    // The big entry starts at offset 0, which fits 32 bits, so its central extra holds only the
    // sizes; the tail's offset needs the ZIP64 block.
    Bytes central = centralHeader("big.bin", 0, 0xFFFFFFFF, 0, ziptest::extraBlock(1, sizes));
    const Bytes c2 = centralHeader("tail.txt", ziptest::crcOf(tail), static_cast<uint32_t>(tail.size()), 0xFFFFFFFF,
                                   ziptest::extraBlock(1, tailOffset64));
    central.insert(central.end(), c2.begin(), c2.end());
    const uint64_t cdOffset = tailOffset + tailLocal.size() + tail.size();
    const uint64_t recordPos = cdOffset + central.size();
    Bytes end;
    // ZIP64 end of central directory record; 44 is its length after the signature and this 8-byte
    // field: 2+2+4+4+8+8+8+8.
    ziptest::put32(end, 0x06064b50);
    ziptest::put64(end, 44);
    ziptest::put16(end, 45), ziptest::put16(end, 45), ziptest::put32(end, 0), ziptest::put32(end, 0);
    ziptest::put64(end, 2), ziptest::put64(end, 2);
    ziptest::put64(end, central.size()), ziptest::put64(end, cdOffset);
    // ZIP64 locator: disk 0, the record's position, one disk in total.
    ziptest::put32(end, 0x07064b50), ziptest::put32(end, 0), ziptest::put64(end, recordPos);
    ziptest::put32(end, 1);
    ziptest::put32(end, 0x06054b50);
    // The classic end record saturates its counts, size and offset, so the reader must take them
    // from the ZIP64 record.
    ziptest::put16(end, 0), ziptest::put16(end, 0), ziptest::put16(end, 0xFFFF), ziptest::put16(end, 0xFFFF);
    ziptest::put32(end, 0xFFFFFFFF), ziptest::put32(end, 0xFFFFFFFF), ziptest::put16(end, 0);

    {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_TRUE(f);
        Bytes tailAll = tailLocal;
        ziptest::putBytes(tailAll, tail);
        // Only headers, the head bytes, the tail, central directory and end records are written;
        // the rest of the big entry stays an unwritten gap.
        const bool ok = putAt(f, 0, bigLocal) && putAt(f, bigData, Bytes(head.begin(), head.end())) &&
                        putAt(f, tailOffset, tailAll) && putAt(f, cdOffset, central) &&
                        putAt(f, recordPos, end);
        std::fclose(f);
        ASSERT_TRUE(ok) << "cannot write a sparse file here";
    }

    auto zip = ZipReader::Open(path);
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(-1, info), ZipStatus::Ok);
    // The -1 query reports 2 in index, the entry count the end records announce.
    EXPECT_EQ(info.index, 2);
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(utf16ToUtf8(info.name), "big.bin");
    EXPECT_EQ(info.uncompressedSize, static_cast<int64_t>(bigSize));
    EXPECT_EQ(info.compressedSize, static_cast<int64_t>(bigSize));
    ASSERT_EQ(zip->OpenEntry(nullptr), EntryStatus::Ok);
    char buf[64] = {};
    bool atEnd = true;
    // Reads just the head bytes, so the entry is not finished and atEnd stays false.
    EXPECT_EQ(zip->ReadEntry(buf, static_cast<uint32_t>(head.size()), atEnd), static_cast<int>(head.size()));
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(std::string(buf, head.size()), head);
    EXPECT_EQ(zip->CloseEntry(), EntryStatus::Ok);

    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    EXPECT_EQ(utf16ToUtf8(info.name), "tail.txt");
    // The tail is reachable only through its 64-bit offset; its content must come back unchanged.
    EXPECT_EQ(zip->ExtractEntry(1, dir / "tail.txt"), ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(dir / "tail.txt"), tail);
}

}  // namespace
}  // namespace imagotwin
