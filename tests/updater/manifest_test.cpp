// The manifest's two values, the version comparison, the paths of a run and
// the server addresses built from the host setting.
#include <gtest/gtest.h>

#include "update_fakes.h"
#include "updater/manifest.h"
#include "updater/update_paths.h"

namespace imagotwin {
namespace {

using updatetest::utf16;
using updatetest::utf8;

// 64 hex digits with one run of capitals, so the tests can show how case is handled.
const std::string kSum = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// Quotes a present value and prints "none" otherwise, so a failure message shows both sides
// readably and an empty string stays distinct from none.
std::string show(const std::optional<std::u16string>& v) { return v ? "\"" + utf8(*v) + "\"" : "none"; }

// The lower-case key may stand anywhere in the text, and "versioninfo" is tried before "version".
// The value starts after the next "=", even on a later line, and ends at CRLF or at the end of the
// text. It is cut to 63 units and then trimmed of blanks and tabs. Letters or an empty value give
// nothing.
TEST(ManifestVersion, KeysValuesAndLimits) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> version;
    } cases[] = {
        {"plain", "versioninfo=2.1.0.0\r\n", "2.1.0.0"},
        {"version key", "version=3.0\r\n", "3.0"},
        {"versioninfo first", "version=1.0\r\nversioninfo=2.0\r\n", "2.0"},
        // "version" also matches inside "versioninfo"; its "=" is the same.
        {"version inside versioninfo", "versioninfo=2.1b\r\nversion=5\r\n", std::nullopt},
        {"bad versioninfo falls back", "versioninfo=x\r\nother=1\r\n", std::nullopt},
        {"2.1b", "version=2.1b\r\n", std::nullopt},
        {"capital V not found", "Version=2.0\r\n", std::nullopt},
        {"key anywhere", "myversioninfo_x = 7.1\r\n", "7.1"},
        {"= on a later line", "versioninfo\r\n=4.2\r\n", "4.2"},
        {"no =", "versioninfo 4.2", std::nullopt},
        {"end of text", "a=b\r\nversion= 9.9", "9.9"},
        {"blanks and tabs", "version=\t 1.2.3 \t\r\n", "1.2.3"},
        {"bare LF is not a line end", "version=1.2\nsha=3\r\n", std::nullopt},
        {"empty value", "version=\r\n", std::nullopt},
        {"63 units kept", "version=" + std::string(63, '1') + "\r\n", std::string(63, '1')},
        {"64th unit cut", "version=" + std::string(63, '1') + "x\r\n", std::string(63, '1')},
        {"cut leaves a blank", "version=" + std::string(62, '1') + " x\r\n", std::string(62, '1')},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing the printed forms puts the case name and both values into the failure message.
        const auto got = ParseManifestVersion(utf16(c.text));
        EXPECT_EQ(show(got), show(c.version ? std::optional(utf16(*c.version)) : std::nullopt)) << c.name;
    }
}

// The text is split at CRLF only, and each line is trimmed of leading blanks before its key is
// compared without regard to case. Blanks around "=" and trailing blanks are dropped, and the
// value must be exactly 64 units. The first line that opens with the key and has an "=" decides,
// even when its value is bad.
TEST(ManifestChecksum, LinesKeysAndLength) {
    struct Case {
        const char* name;
        std::string text;
        bool found;
    } cases[] = {
        {"plain", "version=2\r\nsha256_x64=" + kSum + "\r\n", true},
        {"capitals, blanks around =, trailing blanks", "SHA256_X64 \t= \t" + kSum + "   \r\n", true},
        {"leading blanks", "  \tsha256_x64=" + kSum, true},
        {"empty lines vanish", "a=1\r\n\r\n\n\rsha256_x64=" + kSum + "\r\n", true},
        {"63 units", "sha256_x64=" + kSum.substr(1), false},
        {"65 units", "sha256_x64=" + kSum + "0", false},
        {"first checksum line decides", "sha256_x64=abc\r\nsha256_x64=" + kSum, false},
        {"key without = is passed over", "sha256_x64 " + kSum + "\r\nsha256_x64=" + kSum, true},
        {"other key first", "x sha256_x64=" + kSum, false},
        {"bare LF does not split", "a=1\nsha256_x64=" + kSum, false},
        {"missing", "version=2.0\r\n", false},
    };
    for (const auto& c : cases) {
        const auto got = ParseManifestChecksum(utf16(c.text));
        EXPECT_EQ(got.has_value(), c.found) << c.name;
        if (got && c.found) {
            // The expected text is kSum unchanged, so the parser keeps the case of the digits.
            EXPECT_EQ(utf8(*got), kSum) << c.name;
        }
    }
}

// isSha256Hex wants exactly 64 hexadecimal digits of either case. checksumMatches ignores case,
// but one differing or missing digit fails.
TEST(ManifestChecksum, HexTestAndComparisonIgnoreCase) {
    EXPECT_TRUE(isSha256Hex(utf16(kSum)));
    EXPECT_FALSE(isSha256Hex(utf16(kSum.substr(1) + "g")));
    EXPECT_FALSE(isSha256Hex(utf16(kSum.substr(1))));
    std::string upper = kSum;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_TRUE(checksumMatches(utf16(kSum), utf16(upper)));
    EXPECT_FALSE(checksumMatches(utf16(kSum), utf16(kSum.substr(0, 63) + "0")));
    EXPECT_FALSE(checksumMatches(utf16(kSum), utf16(kSum.substr(1))));
}

// Up to four dot-separated parts are read as numbers, missing parts count as 0, and the first
// differing part decides. An update exists only when the server's part is larger. An empty part
// ends the reading, a fifth part is ignored and an overflowing part saturates.
TEST(VersionCompare, FirstDifferingPartDecides) {
    struct Case {
        const char* installed;
        const char* server;
        bool update;
    } cases[] = {
        {"2.0.0.5", "2.1", true},
        {"2.1.0.0", "2.0.9.9", false},
        {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3.4", "1.2.3.5", true},
        {"0.0.0.0", "0.0.0.1", true},
        {"1.0.0.0", "1", false},
        {"1.0.0.0", "1..5", false},                 // reading stops at the empty part
        {"0.0.0.0", ".5", false},                   // nothing read: 0.0.0.0
        {"10.0.0.0", "9.99999.0.0", false},
        {"1.0.0.0", "99999999999999999999", true},  // saturates, stays positive
        {"1.0.0.0", "1.0.0.0.7", false},            // a fifth part is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUpdateAvailable(utf16(c.installed), utf16(c.server)), c.update) << c.installed << " vs " << c.server;
    // A part may carry a sign and leading blanks, as "-2" and " 7" show, and the absent fourth
    // part is 0.
    EXPECT_EQ(readVersionParts(u"3.-2. 7"), (std::array<int64_t, 4>{3, -2, 7, 0}));
}

// The high 16 bits of each argument give the first number and the low 16 bits the second:
// 0x00020001 gives 2.1 and 0x0003FFFF gives 3.65535.
TEST(VersionCompare, FileVersionFormat) {
    EXPECT_EQ(utf8(formatFileVersion(0x00020001, 0x0003FFFF)), "2.1.3.65535");
    EXPECT_EQ(utf8(formatFileVersion(0, 0)), "0.0.0.0");
}

TEST(UpdatePaths, BuiltFromTheExecutable) {
    const UpdatePaths p = buildUpdatePaths(u"C:\\Tools\\100%\\imagotwin.exe");
    EXPECT_EQ(utf8(p.executableFolder), "C:\\Tools\\100%");
    EXPECT_EQ(utf8(p.executableName), "imagotwin.exe");
    EXPECT_EQ(utf8(p.updatesFolder), "C:\\Tools\\100%\\settings\\updates");
    EXPECT_EQ(utf8(p.payloadFolder), "C:\\Tools\\100%\\settings\\updates\\payload");
    EXPECT_EQ(utf8(p.versionMarker), "C:\\Tools\\100%\\settings\\updates\\version.txt");
    EXPECT_EQ(utf8(p.packageFile), "C:\\Tools\\100%\\settings\\updates\\UpdateQVx64.zip");
    // Long paths are kept whole: a cut path would name another folder.
    const std::u16string deep = u"C:\\" + std::u16string(300, u'd') + u"\\imagotwin.exe";
    EXPECT_EQ(buildUpdatePaths(deep).payloadFolder.size(), 3 + 300 + 25u);
}

TEST(UpdatePaths, ServerAddressFromTheHostSetting) {
    struct Case {
        const char* host;
        const char* url;  // nullptr: refused
    } cases[] = {
        {"imagotwin.example", "https://imagotwin.example/updates/imagotwinversion.ini"},
        {"localhost:8443", "https://localhost:8443/updates/imagotwinversion.ini"},
        {"127.0.0.1:1", "https://127.0.0.1:1/updates/imagotwinversion.ini"},
        {"[::1]:65535", "https://[::1]:65535/updates/imagotwinversion.ini"},
        {"", nullptr},
        {"host:0", nullptr},
        {"host:65536", nullptr},
        {"host:", nullptr},
        {"evil.example/other", nullptr},
        {"user@host", nullptr},
        {"http://host", nullptr},
        {"host name", nullptr},
        {"[::1", nullptr},
    };
    for (const auto& c : cases) {
        // kManifestPath supplies the "/updates/imagotwinversion.ini" tail of every accepted
        // address.
        const auto url = updateUrl(utf16(c.host), kManifestPath);
        EXPECT_EQ(show(url), c.url ? "\"" + std::string(c.url) + "\"" : "none") << c.host;
    }
}

}  // namespace
}  // namespace imagotwin
