// The files make_release.py writes, read the way the program's updater reads
// them: the manifest by its version and checksum searches, the update package
// by its checksum, the archive checks and the required program at its top
// level. The CTest fixture runs the script on small stand-in inputs first.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "common/utf.h"
#include "installer/setup/payload.h"
#include "zip/zip_reader.h"

using namespace imagotwin;
namespace fs = std::filesystem;

namespace {

const fs::path kOut = RELEASE_OUT_DIR;
const fs::path kInputs = RELEASE_INPUT_DIR;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The manifest's server version: "versioninfo", then "version", each as the
// first occurrence anywhere, the value after the next "=" up to CR LF, at
// most 63 units, trimmed, digits and full stops only.
std::optional<std::u16string> manifestVersion(const std::u16string& text) {
    for (std::u16string_view key : {u"versioninfo", u"version"}) {
        const size_t at = text.find(key);
        if (at == std::u16string::npos) continue;
        const size_t eq = text.find(u'=', at);
        if (eq == std::u16string::npos) continue;
        size_t end = text.find(u"\r\n", eq + 1);
        std::u16string v = text.substr(eq + 1, (end == std::u16string::npos ? text.size() : end) - eq - 1);
        v = v.substr(0, 63);
        while (!v.empty() && std::iswspace(v.back())) v.pop_back();
        while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.erase(0, 1);
        if (!v.empty() && v.find_first_not_of(u"0123456789.") == std::u16string::npos) return v;
    }
    return std::nullopt;
}

// The package checksum: the first line (CR LF separated) whose key is
// "sha256_x64" in any case followed by "="; its trimmed value must be 64 units.
std::optional<std::u16string> manifestChecksum(const std::u16string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u"\r\n", pos);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(pos, end - pos);
        pos = end;
        while (pos < text.size() && (text[pos] == u'\r' || text[pos] == u'\n')) ++pos;
        size_t i = line.find_first_not_of(u" \t");
        if (i == std::u16string::npos) continue;
        std::u16string key = line.substr(i, 10);
        for (char16_t& c : key)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (key != u"sha256_x64") continue;
        i = line.find_first_not_of(u" \t", i + 10);
        if (i == std::u16string::npos || line[i] != u'=') continue;
        i = line.find_first_not_of(u" \t", i + 1);
        std::u16string v = i == std::u16string::npos ? u"" : line.substr(i);
        while (!v.empty() && std::iswspace(v.back())) v.pop_back();
        if (v.size() < 80 && v.size() == 64) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::u16string sha256Hex(const std::string& bytes) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
    std::u16string hex;
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned char b = d[i];
        hex += u"0123456789abcdef"[b >> 4];
        hex += u"0123456789abcdef"[b & 15];
    }
    return hex;
}

// An entry name the package check refuses: empty, rooted, with a colon or a
// ".." component.
bool refusedName(const std::u16string& name) {
    if (name.empty() || name[0] == u'/' || name[0] == u'\\' || name.find(u':') != std::u16string::npos) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of(u"/\\", start);
        if (name.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start) == u"..") return true;
        if (end == std::u16string::npos) return false;
        start = end + 1;
    }
}

// Every entry of an archive: name -> contents.
std::map<std::u16string, std::string> entries(const fs::path& archive) {
    std::map<std::u16string, std::string> out;
    auto zip = ZipReader::Open(archive);
    if (!zip) {
        ADD_FAILURE() << "cannot open " << archive;
        return out;
    }
    ArchiveEntryInfo info;
    zip->GetEntry(-1, info);
    const int32_t count = info.index;
    const fs::path scratch = fs::temp_directory_path() / "imagotwin-release-test";
    fs::remove_all(scratch);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(zip->GetEntry(i, info), ZipStatus::Ok);
        const fs::path target = scratch / std::to_string(i);
        EXPECT_EQ(zip->ExtractEntry(i, target), ZipStatus::Ok);
        out[info.name] = readAll(target);
    }
    fs::remove_all(scratch);
    return out;
}

std::map<std::u16string, std::string> programFiles() {
    std::map<std::u16string, std::string> files{{u"imagotwin.exe", readAll(kInputs / "imagotwin.exe")},
                                                {u"version.ini", readAll(RELEASE_VERSION_INI)}};
    for (const auto& e : fs::directory_iterator(kInputs / "licenses"))
        files[u"licenses/" + utf8ToUtf16(e.path().filename().string(), LoneSurrogates::Replace)] = readAll(e.path());
    return files;
}

}  // namespace

TEST(ReleaseFiles, ManifestNamesTheBuildsVersionAndThePackagesDigest) {
    const std::string bytes = readAll(kOut / "imagotwinversion.ini");
    EXPECT_EQ(bytes, "versioninfo=" IMAGOTWIN_VERSION_TEXT "\r\nsha256_x64=" +
                         utf16ToUtf8(sha256Hex(readAll(kOut / "UpdateQVx64.zip")), LoneSurrogates::Replace) + "\r\n");
    const std::u16string text = utf8ToUtf16(bytes, LoneSurrogates::Replace);
    EXPECT_EQ(manifestVersion(text), utf8ToUtf16(IMAGOTWIN_VERSION_TEXT, LoneSurrogates::Replace));
    EXPECT_EQ(manifestChecksum(text), sha256Hex(readAll(kOut / "UpdateQVx64.zip")));
}

TEST(ReleaseFiles, UpdatePackagePassesThePackageChecks) {
    const std::string package = readAll(kOut / "UpdateQVx64.zip");
    ASSERT_GE(package.size(), 4u);
    EXPECT_EQ(package.substr(0, 2), "PK");
    EXPECT_LE(package.size(), 209715200u);
    const auto files = entries(kOut / "UpdateQVx64.zip");
    EXPECT_GE(files.size(), 1u);
    EXPECT_LE(files.size(), 20000u);
    uint64_t total = 0;
    for (const auto& [name, contents] : files) {
        EXPECT_FALSE(refusedName(name)) << utf16ToUtf8(name, LoneSurrogates::Replace);
        EXPECT_NE(name.rfind(u"Settings/", 0), 0u) << "an update must not carry settings";
        total += contents.size();
    }
    EXPECT_LE(total, 629145600u);
    EXPECT_TRUE(files.count(u"imagotwin.exe")) << "the program must lie at the package's top level";
    // Its top level is what the hand-over copies over the installation.
    EXPECT_EQ(files, programFiles());
    EXPECT_EQ(setup::versionFromIni(files.at(u"version.ini")), IMAGOTWIN_VERSION_TEXT);
}

TEST(ReleaseFiles, PortableZipHoldsTheProgramFilesInOneFolder) {
    std::map<std::u16string, std::string> expected;
    for (const auto& [name, contents] : programFiles()) expected[u"Imagotwin/" + name] = contents;
    EXPECT_EQ(entries(kOut / ("imagotwin-" IMAGOTWIN_VERSION_TEXT "-portable.zip")), expected);
}

TEST(ReleaseFiles, StubPayloadIsWhatSetupInstallsFrom) {
    const auto files = entries(RELEASE_PAYLOAD);
    std::vector<std::u16string> names;
    for (const auto& [name, contents] : files) {
        std::u16string n = name;
        for (char16_t& c : n)
            if (c == u'/') c = u'\\';
        names.push_back(n);
    }
    EXPECT_TRUE(files.count(u"Setup.exe"));
    const setup::PayloadPlan plan = setup::planPayload(names);
    EXPECT_FALSE(plan.missing);
    EXPECT_EQ(plan.files.size(), programFiles().size() + 1);  // and Uninstaller.exe
}
