// The package checks before anything is written, the extraction below the
// payload folder and the check for the program's executable.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_folder.h"
#include "update_fakes.h"
#include "updater/package.h"
#include "zip/zip_reader.h"
#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace imagotwin {
namespace {

using namespace updatetest;
namespace fs = std::filesystem;

// An entry with the given name and data, "data" unless stated.
ziptest::Entry file(const std::string& name, const std::string& data = "data") {
    ziptest::Entry e;
    e.name = name;
    e.data = data;
    return e;
}

// The entry holds no data but declares the given uncompressed size. This tests the size limit
// without building large archives, so validation must go by the declared sizes.
ziptest::Entry declared(const std::string& name, uint64_t size) {
    ziptest::Entry e = file(name, "");
    e.uncompressedSize = size;
    return e;
}

// n empty files named f0, f1 and so on.
std::vector<ziptest::Entry> many(int n) {
    std::vector<ziptest::Entry> entries;
    for (int i = 0; i < n; ++i) entries.push_back(file("f" + std::to_string(i), ""));
    return entries;
}

PackageFault validate(const std::vector<ziptest::Entry>& entries) {
    // Past 65,535 entries the classic end record cannot hold the count, so a Zip64 end record is
    // written.
    auto zip = ZipReader::Open(memoryArchiveSource(ziptest::build(entries, {.zip64End = entries.size() > 0xFFFF})));
    // No case expects EntryUnreadable, so an archive the reader cannot open shows up as a mismatch
    // instead of passing.
    if (!zip) return PackageFault::EntryUnreadable;
    return validatePackage(*zip);
}

// Allowed are 1 to 20,000 entries and 600 MiB (629,145,600 bytes) of declared size in total. Names
// are cleaned first: "a\..\b" becomes "b" and a drive prefix is dropped. A name that still climbs
// out, a colon or a "..." part is refused. Two sizes of 0xFFFFFFFF sum past 600 MiB without
// wrapping.
TEST(PackageValidation, CountsNamesAndSizes) {
    constexpr int64_t kHalf = 314572800;  // two of them are exactly 600 MiB
    struct Case {
        const char* name;
        std::vector<ziptest::Entry> entries;
        PackageFault fault;
    } cases[] = {
        {"one file", {file("imagotwin.exe")}, PackageFault::None},
        {"no entries", {}, PackageFault::EntryCount},
        {"20,000 entries", many(20000), PackageFault::None},
        {"20,001 entries", many(20001), PackageFault::EntryCount},
        {"..\\x.dll", {file("ok.txt"), file("..\\x.dll")}, PackageFault::NameRefused},
        {"a/..", {file("a/..")}, PackageFault::NameRefused},
        {"x.txt:stream", {file("x.txt:stream")}, PackageFault::NameRefused},
        {"../x cleaned to ../x", {file("x/../../y")}, PackageFault::NameRefused},
        {"a\\..\\b cleaned to b", {file("a\\..\\b")}, PackageFault::None},
        {"C:\\tools\\x.dll cleaned to tools\\x.dll", {file("C:\\tools\\x.dll")}, PackageFault::None},
        {"device-style dots", {file("a/.../b")}, PackageFault::NameRefused},
        {"600 MiB in total", {declared("a", kHalf), declared("b", kHalf)}, PackageFault::None},
        {"600 MiB + 1 byte", {declared("a", kHalf), declared("b", kHalf + 1)}, PackageFault::TooLarge},
        {"many huge sizes do not wrap", {declared("a", 0xFFFFFFFFu), declared("b", 0xFFFFFFFFu)}, PackageFault::TooLarge},
    };
    for (const auto& c : cases) EXPECT_EQ(validate(c.entries), c.fault) << c.name;
}

// The payload folder, a separator, the name and a terminating zero must fit in 520 units, and a
// "/" in the name is kept as given.
TEST(PackageValidation, TargetPathFitsIn520Units) {
    const std::u16string payload = u"C:\\p";
    EXPECT_TRUE(packageTargetPath(payload, std::u16string(514, u'n')));   // 4 + 1 + 514 + zero = 520
    EXPECT_FALSE(packageTargetPath(payload, std::u16string(515, u'n')));
    EXPECT_EQ(utf8(*packageTargetPath(payload, u"a/b")), "C:\\p\\a/b");
}

class PackageExtraction : public ::testing::Test {
protected:
    // Writes the archive into the test folder and turns the result into "ok" or "refused", which
    // print readably in a failure.
    std::u16string extract(const std::vector<ziptest::Entry>& entries) {
        ziptest::writeFile(dir / "package.zip", ziptest::build(entries));
        return ExtractPackage(files, utf16((dir / "package.zip").string()), payload()) ? u"ok" : u"refused";
    }
    std::u16string payload() const { return utf16((dir / "payload").string()); }
    // Lists paths relative to the payload folder with "/" separators, marks folders by a trailing
    // "/" and sorts them. A missing payload folder lists as empty.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        if (!fs::exists(dir / "payload")) return out;
        for (auto& e : fs::recursive_directory_iterator(dir / "payload"))
            out.push_back(fs::relative(e.path(), dir / "payload").generic_string() + (e.is_directory() ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    testing::TempFolder dir;
    FaultyFiles files;
};

// The cleaned names land where validation put them, and an entry ending in "/" creates an empty
// folder. payloadHasProgram finds imagotwin.exe, but neither an absent name nor a folder counts.
TEST_F(PackageExtraction, WritesEntriesBelowThePayloadFolder) {
    ASSERT_EQ(extract({file("imagotwin.exe", "MZ"), file("a\\..\\b", "b"), file("C:\\tools\\x.dll", "x"),
                       file("deep/er/f.txt", "f"), file("empty/")}),
              u"ok");
    EXPECT_EQ(listing(), (std::vector<std::string>{"b", "deep/", "deep/er/", "deep/er/f.txt", "empty/",
                                                   "imagotwin.exe", "tools/", "tools/x.dll"}));
    EXPECT_EQ(ziptest::readFile(dir / "payload" / "tools" / "x.dll"), "x");
    EXPECT_TRUE(payloadHasProgram(files, payload(), u"imagotwin.exe"));
    EXPECT_FALSE(payloadHasProgram(files, payload(), u"Duplora.exe"));
    EXPECT_FALSE(payloadHasProgram(files, payload(), u"deep"));  // a folder is no program
}

// Each package has an entry that fails validation, most of them after acceptable ones. The empty
// listing shows that the whole archive is checked before the first file is written. 629,145,601
// bytes is one past the 600 MiB total.
TEST_F(PackageExtraction, RefusedPackagesWriteNothing) {
    struct Case {
        const char* name;
        std::vector<ziptest::Entry> entries;
    } cases[] = {
        {"traversal after good entries", {file("imagotwin.exe"), file("ok/f"), file("..\\x.dll")}},
        {"colon", {file("imagotwin.exe"), file("x.txt:stream")}},
        {"too large", {file("imagotwin.exe"), declared("b", 629145601)}},
        {"no entries", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract(c.entries), u"refused") << c.name;
        EXPECT_EQ(listing(), std::vector<std::string>{}) << c.name;
        // Removes anything a failing case created before the next case runs.
        fs::remove_all(dir / "payload");
    }
}

// An archive the reader cannot open and a missing one both fail, and a CRC mismatch in the last
// entry refuses the whole package.
TEST_F(PackageExtraction, UnreadableArchivesAndBadEntriesFail) {
    testing::writeBytes(dir / "package.zip", "PK not a zip");
    EXPECT_FALSE(ExtractPackage(files, utf16((dir / "package.zip").string()), payload()));
    EXPECT_FALSE(ExtractPackage(files, utf16((dir / "missing.zip").string()), payload()));
    ziptest::Entry broken = file("imagotwin.exe", "MZ");
    broken.crc = 1;  // the reader reports the mismatch at the end of the entry
    // Only the result is checked here, not what was written before the mismatch.
    EXPECT_EQ(extract({file("a.txt"), broken}), u"refused");
}

}  // namespace
}  // namespace imagotwin
