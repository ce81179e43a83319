// Fetching the manifest and downloading the package through a fake server:
// piece sizes, limits, the checks of a complete download, and that no
// ".part" file survives a failure.
#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "update_fakes.h"
#include "updater/download.h"

namespace imagotwin {
namespace {

using namespace updatetest;

// Every fake reply is registered under this address and every call under test asks for it, so a
// mismatch between the two would look like "no response".
const std::u16string kUrl = u"https://host/updates/x";

// Manifest bodies up to 65,536 bytes come back as text, while one byte more yields nothing, as do
// a failing read and a missing reply. An empty body gives an empty text, not a failure.
TEST(FetchManifest, BodiesAndLimits) {
    struct Case {
        const char* name;
        std::optional<Reply> reply;
        std::optional<std::string> text;  // UTF-8 of the expected text; none: nothing
    } cases[] = {
        {"plain", Reply{"version=1\r\n"}, "version=1\r\n"},
        {"empty body is an empty text", Reply{""}, ""},
        {"65,536 bytes", Reply{std::string(65536, 'a')}, std::string(65536, 'a')},
        {"65,537 bytes", Reply{std::string(65537, 'a')}, std::nullopt},
        {"failing read", Reply{"version=1", std::nullopt, false, 4}, std::nullopt},
        {"no response", std::nullopt, std::nullopt},
        {"UTF-8 and a malformed byte", Reply{"v=\xC3\xA9\xFF"}, "v=\xC3\xA9\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        FakeTransport t;
        if (c.reply) t.replies[kUrl] = *c.reply;
        const auto got = FetchManifest(t, kUrl);
        EXPECT_EQ(got.has_value(), c.text.has_value()) << c.name;
        if (got && c.text) {
            // The malformed byte comes back as the three UTF-8 bytes of U+FFFD rather than failing
            // the whole fetch.
            EXPECT_EQ(utf8(*got), *c.text) << c.name;
        }
        // The manifest is read in pieces of at most 8,192 bytes, and this is checked in every
        // case, including the failing ones.
        for (size_t n : t.readSizes) EXPECT_LE(n, 8192u) << c.name;
    }
}

// A download counts as good only if the target then exists, and no case, good or bad, may leave
// the ".part" file behind. A Content-Length of exactly 200 MiB (209,715,200) passes the limit but
// still fails, because the 104-byte body does not match it.
TEST(DownloadPackage, GoodAndBadDownloads) {
    const std::string zip = "PK\x03\x04" + std::string(100, 'z');
    struct Case {
        const char* name;
        std::optional<Reply> reply;
        bool good;
    } cases[] = {
        {"good", Reply{zip}, true},
        {"good without Content-Length", Reply{zip, std::nullopt, true}, true},
        {"length differs from Content-Length", Reply{zip, "105"}, false},
        {"Content-Length over 200 MiB", Reply{zip, "209715201"}, false},
        {"Content-Length exactly 200 MiB but short body", Reply{zip, "209715200"}, false},
        {"no PK", Reply{"ZK\x03\x04" + std::string(100, 'z')}, false},
        {"shorter than 4 bytes", Reply{"PK\x03"}, false},
        {"body passes 200 MiB", Reply{"PK\x03\x04", std::nullopt, true, std::nullopt, kPackageMaxBytes + 1}, false},
        {"failing read", Reply{zip, std::nullopt, false, 60}, false},
        {"status other than 200", std::nullopt, false},
    };
    for (const auto& c : cases) {
        testing::TempFolder dir;
        FaultyFiles files;
        FakeTransport t;
        if (c.reply) t.replies[kUrl] = *c.reply;
        const std::u16string target = utf16((dir / "UpdateQVx64.zip").string());
        EXPECT_EQ(DownloadPackage(t, files, kUrl, target), c.good) << c.name;
        EXPECT_EQ(files.isFile(target), c.good) << c.name;
        EXPECT_FALSE(files.isFile(target + u".part")) << c.name;
        if (c.good) {
            EXPECT_EQ(testing::readBytes(dir / "UpdateQVx64.zip"), zip) << c.name;
        }
    }
}

// Each fault is set on the ".part" path, so creating, writing or the final rename fails. In every
// case the result is false and neither the part file nor the target remains. The unscoped enum
// prints as its number, 0 to 2.
TEST(DownloadPackage, FileFailuresLeaveNoPartFile) {
    const std::string zip = "PK\x03\x04" + std::string(100, 'z');
    enum Fault { CannotCreate, ShortWrite, CannotMove };
    for (Fault fault : {CannotCreate, ShortWrite, CannotMove}) {
        testing::TempFolder dir;
        FaultyFiles files;
        FakeTransport t;
        t.replies[kUrl] = Reply{zip};
        const std::u16string target = utf16((dir / "p.zip").string());
        const std::u16string part = target + u".part";
        if (fault == CannotCreate) files.cannotCreate.insert(part);
        if (fault == ShortWrite) files.shortWrite.insert(part);
        if (fault == CannotMove) files.cannotMove.insert(part);
        EXPECT_FALSE(DownloadPackage(t, files, kUrl, target)) << fault;
        EXPECT_FALSE(files.isFile(part)) << fault;
        EXPECT_FALSE(files.isFile(target)) << fault;
    }
}

// An old package and a stale ".part" sit in the folder beforehand, and the download replaces both.
// The body starts with only "PK" followed by 'x' and is still accepted. The first read asks for
// 65,536 bytes, eight times the manifest's piece size.
TEST(DownloadPackage, ReplacesAnEarlierPackageAndReadsInLargePieces) {
    testing::TempFolder dir;
    testing::writeBytes(dir / "p.zip", "old");
    testing::writeBytes(dir / "p.zip.part", "stale");
    FaultyFiles files;
    FakeTransport t;
    const std::string zip = "PK" + std::string(200000, 'x');
    t.replies[kUrl] = Reply{zip};
    ASSERT_TRUE(DownloadPackage(t, files, kUrl, utf16((dir / "p.zip").string())));
    EXPECT_EQ(testing::readBytes(dir / "p.zip"), zip);
    // This is checked on the real disk, not through the fake, so the part file is really gone.
    EXPECT_FALSE(std::filesystem::exists(dir / "p.zip.part"));
    EXPECT_EQ(t.readSizes.front(), 65536u);
}

// Leading blanks are skipped and digits are read up to the first other character. No digits give
// 0, and a number too large for 64 bits saturates to UINT64_MAX instead of wrapping.
TEST(DownloadPackage, ContentLengthIsReadAsLeadingDigits) {
    EXPECT_EQ(parseContentLength(u"1234"), 1234u);
    EXPECT_EQ(parseContentLength(u" 77abc"), 77u);
    EXPECT_EQ(parseContentLength(u"x"), 0u);
    EXPECT_EQ(parseContentLength(u"99999999999999999999999"), UINT64_MAX);
}

}  // namespace
}  // namespace imagotwin
