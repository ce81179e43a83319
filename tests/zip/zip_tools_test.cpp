// ZipReader on archives written by real tools at build time (see
// make_fixtures.py): the zip and 7z commands, Python's zipfile, and WinZip-AES
// entries made with an independent AES implementation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zip/zip_names.h"
#include "zip/zip_reader.h"
#include "zip/zip_test_util.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;
using ziptest::ScratchDir;

// The fixture folder comes from the ZIP_FIXTURE_DIR macro, and every test below opens its archives
// relative to it.
const fs::path kFixtures = ZIP_FIXTURE_DIR;
// Unix seconds. fileTimeOfUnix turns this into the FILETIME the reader should report: (1614834367
// + 11644473600) * 10000000 = 132593079670000000.
constexpr int64_t kTreeTime = 1614834367;  // the files' write time in make_fixtures.py

// The expected contents of sub/data.bin: 100000 bytes where byte i is (i * 7 + i / 256) & 0xFF.
// For example, i = 300 gives (2100 + 1) & 0xFF = 53.
std::string dataBin() {
    std::string s(100000, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
    return s;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Reads whichever entry the last GetEntry selected. Open failures return an empty string and
// report the status through openStatus. The markers "<error>", "<stalled>" and "<crc>" tell a read
// error, a zero-byte read before the end, and a failed CloseEntry check apart from real data. The
// 100000-byte data.bin needs at least 20 rounds of this 5000-byte buffer.
std::string readCurrent(ZipReader& zip, const char* password, EntryStatus* openStatus = nullptr) {
    const EntryStatus st = zip.OpenEntry(password);
    if (openStatus) *openStatus = st;
    if (st != EntryStatus::Ok) return {};
    std::string out;
    char buf[5000];
    for (bool atEnd = false; !atEnd;) {
        const int n = zip.ReadEntry(buf, sizeof buf, atEnd);
        if (n < 0) return "<error>";
        if (n == 0 && !atEnd) return "<stalled>";
        out.append(buf, static_cast<size_t>(n));
    }
    return zip.CloseEntry() == EntryStatus::Ok ? out : "<crc>";
}

// Relies on GetEntry(-1) reporting the number of entries in info.index. Its returned status is
// ignored.
int32_t countOf(ZipReader& zip) {
    ArchiveEntryInfo info;
    zip.GetEntry(-1, info);
    return info.index;
}

// All four fixtures must list the same six entries in the same order. 0x20 is the archive bit,
// 0x21 adds read-only, and 0x30 adds the directory bit.
TEST(ZipTools, ZipCommandArchivesListAndExtractWithModesAndTimes) {
    struct Want {
        std::string name;
        uint32_t attributes;
        std::string data;
    };
    const std::vector<Want> want = {
        {"readme.txt", 0x20, repeat("Read me first.\n", 40)},
        {"locked.txt", 0x21, "read-only contents\n"},
        {"sub/", 0x30, ""},
        {"sub/data.bin", 0x20, dataBin()},
        {"sub/deeper/", 0x30, ""},
        {"sub/deeper/empty.txt", 0x20, ""},
    };
    for (const char* archive : {"tool_stored.zip", "tool_deflated.zip", "sfx.exe", "tool_comment.zip"}) {
        // A fresh folder per archive, so each archive extracts into an empty tree.
        ScratchDir dir;
        auto zip = ZipReader::Open(kFixtures / archive);
        ASSERT_TRUE(zip) << archive;
        ASSERT_EQ(countOf(*zip), static_cast<int32_t>(want.size())) << archive;
        for (int32_t i = 0; i < countOf(*zip); ++i) {
            ArchiveEntryInfo info;
            ASSERT_EQ(zip->GetEntry(i, info), ZipStatus::Ok) << archive << " " << i;
            const Want& w = want[static_cast<size_t>(i)];
            EXPECT_EQ(utf16ToUtf8(info.name), w.name) << archive;
            EXPECT_EQ(info.attributes, w.attributes) << archive << " " << w.name;
            EXPECT_EQ(info.writeTime, ziptest::fileTimeOfUnix(kTreeTime)) << archive << " " << w.name;
            // The entry name is used as a relative path, so "sub/deeper/empty.txt" lands two
            // folders down in the scratch folder.
            const fs::path target = dir.path() / fs::path(info.name);
            ASSERT_EQ(zip->ExtractEntry(i, target), ZipStatus::Ok) << archive << " " << w.name;
            // Directories are checked only for existing. Their contents, times and permissions are
            // not compared.
            if (info.attributes & kAttrDirectory) {
                EXPECT_TRUE(fs::is_directory(target)) << archive << " " << w.name;
                continue;
            }
            EXPECT_EQ(ziptest::readFile(target), w.data) << archive << " " << w.name;
            // writeTimeOf truncates to whole seconds, so this only checks second precision.
            EXPECT_EQ(ziptest::writeTimeOf(target), ziptest::fileTimeOfUnix(kTreeTime)) << w.name;
            // Read-only entries must come out without owner_write. ScratchDir's destructor adds it
            // back so the folder can be removed.
            const bool writable = (fs::status(target).permissions() & fs::perms::owner_write) != fs::perms::none;
            EXPECT_EQ(writable, !(w.attributes & kAttrReadOnly)) << archive << " " << w.name;
        }
    }
}

TEST(ZipTools, TraditionalEncryptionFromTheZipCommand) {
    ScratchDir dir;
    auto zip = ZipReader::Open(kFixtures / "tool_trad_secret.zip");
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    EXPECT_EQ(utf16ToUtf8(info.name), "sub/data.bin");
    // Entry 1 is read before entry 0, so the current-entry API is exercised out of archive order.
    EXPECT_EQ(readCurrent(*zip, "secret"), dataBin());
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(readCurrent(*zip, "secret"), repeat("Read me first.\n", 40));
    // Extraction uses the empty password.
    EXPECT_EQ(zip->ExtractEntry(0, dir / "r.txt"), ZipStatus::BadPassword);
}

// Entry 0 is still current after its successful read. Reading it again with no password must fail
// at OpenEntry. Extraction fails the same way and creates no file.
TEST(ZipTools, WinZipAesWithAPasswordFromThe7zCommand) {
    ScratchDir dir;
    auto zip = ZipReader::Open(kFixtures / "tool_aes_secret.zip");
    ASSERT_TRUE(zip);
    ArchiveEntryInfo info;
    ASSERT_EQ(zip->GetEntry(1, info), ZipStatus::Ok);
    EXPECT_EQ(readCurrent(*zip, "secret"), dataBin());
    ASSERT_EQ(zip->GetEntry(0, info), ZipStatus::Ok);
    EXPECT_EQ(readCurrent(*zip, "secret"), repeat("Read me first.\n", 40));
    EntryStatus opened = EntryStatus::Ok;
    readCurrent(*zip, nullptr, &opened);
    EXPECT_EQ(opened, EntryStatus::BadPassword);
    EXPECT_EQ(zip->ExtractEntry(0, dir / "r.txt"), ZipStatus::BadPassword);
    EXPECT_FALSE(fs::exists(dir / "r.txt"));
}

TEST(ZipTools, WinZipAesWithTheEmptyPassword) {
    ScratchDir dir;
    std::string packed(50000, '\0');
    // The second entry of aes_empty.zip: 50000 bytes cycling through 0 to 250.
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<char>(i % 251);
    struct Case {
        const char* archive;
        int32_t index;
        ZipStatus status;
        std::string data;
    } cases[] = {
        {"aes_empty.zip", 0, ZipStatus::Ok, repeat("Encrypted with the empty password.\n", 30)},
        {"aes_empty.zip", 1, ZipStatus::Ok, packed},
        {"aes_bad_code.zip", 0, ZipStatus::BadPassword, ""},
        {"aes_short.zip", 0, ZipStatus::CorruptEntry, ""},
    };
    for (const auto& c : cases) {
        auto zip = ZipReader::Open(kFixtures / c.archive);
        ASSERT_TRUE(zip) << c.archive;
        // The file name joins archive and index, e.g. "aes_empty.zip0" and "aes_empty.zip1", so
        // the two entries never share a target.
        const fs::path target = dir / (std::string(c.archive) + std::to_string(c.index));
        EXPECT_EQ(zip->ExtractEntry(c.index, target), c.status) << c.archive << " " << c.index;
        // A refused entry leaves nothing behind: authentication comes first.
        EXPECT_EQ(fs::exists(target), c.status == ZipStatus::Ok) << c.archive;
        if (c.status == ZipStatus::Ok) {
            EXPECT_EQ(ziptest::readFile(target), c.data) << c.archive;
        }
    }
}

// 70000 entries is more than the 16-bit entry count of the classic end record holds, so the Zip64
// records must be read.
TEST(ZipTools, Zip64ArchiveWithSeventyThousandEntries) {
    ScratchDir dir;
    auto zip = ZipReader::Open(kFixtures / "zip64_many.zip");
    ASSERT_TRUE(zip);
    ASSERT_EQ(countOf(*zip), 70000);
    ArchiveEntryInfo info;
    for (int32_t i = 0; i < 70000; ++i) {
        ASSERT_EQ(zip->GetEntry(i, info), ZipStatus::Ok) << i;
        // Every entry is selected, but only multiples of 9973 (0 through 69811) and the last index
        // are read. Each has a five-digit zero-padded name and its own index as contents.
        if (i % 9973 != 0 && i != 69999) continue;
        char want[32];
        std::snprintf(want, sizeof want, "d/%05d.txt", i);
        EXPECT_EQ(utf16ToUtf8(info.name), want);
        EXPECT_EQ(readCurrent(*zip, nullptr), std::to_string(i));
    }
    // 65536 is the first index that no longer fits in 16 bits.
    EXPECT_EQ(zip->ExtractEntry(65536, dir / "x.txt"), ZipStatus::Ok);
    EXPECT_EQ(ziptest::readFile(dir / "x.txt"), "65536");
}

}  // namespace
}  // namespace imagotwin
