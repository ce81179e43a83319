// The files make_release.py writes, read by the updater's own code: the
// manifest through its version and checksum parsers, the update package
// through the download, the digest comparison, the validation and extraction
// and the check for the program at the payload's top level. What the updater
// does not check (the exact manifest lines, the files the package carries)
// is compared here directly. The CTest fixture runs the script on small
// stand-in inputs first.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "common/utf.h"
#include "installer/setup/install_log.h"
#include "installer/setup/payload.h"
#include "updater/download.h"
#include "updater/manifest.h"
#include "updater/package.h"
#include "updater/update_fakes.h"
#include "updater/update_io.h"
#include "updater/update_paths.h"
#include "zip/zip_reader.h"

using namespace imagotwin;
using imagotwin::testing::readBytes;
using updatetest::utf16;
using updatetest::utf8;
namespace fs = std::filesystem;

namespace {

const fs::path kOut = RELEASE_OUT_DIR;
const fs::path kInputs = RELEASE_INPUT_DIR;
const fs::path kPackage = kOut / "UpdateQVx64.zip";
const std::u16string kVersion = utf16(IMAGOTWIN_VERSION_TEXT);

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
    imagotwin::testing::TempFolder scratch;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(zip->GetEntry(i, info), ZipStatus::Ok);
        const fs::path target = scratch / std::to_string(i);
        EXPECT_EQ(zip->ExtractEntry(i, target), ZipStatus::Ok);
        out[info.name] = readBytes(target);
    }
    return out;
}

// Every file below a folder: "/" separated relative name -> contents.
std::map<std::u16string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::u16string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[utf16(fs::relative(e.path(), folder).generic_string())] = readBytes(e.path());
    return out;
}

std::map<std::u16string, std::string> programFiles() {
    std::map<std::u16string, std::string> files{{u"imagotwin.exe", readBytes(kInputs / "imagotwin.exe")},
                                                {u"version.ini", readBytes(RELEASE_VERSION_INI)}};
    for (const auto& e : fs::directory_iterator(kInputs / "licenses"))
        files[u"licenses/" + utf16(e.path().filename().string())] = readBytes(e.path());
    return files;
}

}  // namespace

TEST(ReleaseFiles, ManifestNamesTheBuildsVersionAndThePackagesDigest) {
    const auto digest = systemUpdateFiles()->hashFileSha256(kPackage.u16string());
    ASSERT_TRUE(digest);
    const std::string bytes = readBytes(kOut / "imagotwinversion.ini");
    // The updater would read more than this; the packer writes nothing else.
    EXPECT_EQ(bytes, "versioninfo=" IMAGOTWIN_VERSION_TEXT "\r\nsha256_x64=" + utf8(*digest) + "\r\n");

    const std::u16string text = manifestTextFromUtf8(bytes);
    const auto server = ParseManifestVersion(text);
    ASSERT_TRUE(server);
    EXPECT_EQ(*server, kVersion);
    const auto checksum = ParseManifestChecksum(text);
    ASSERT_TRUE(checksum);
    EXPECT_TRUE(isSha256Hex(*checksum));
    EXPECT_EQ(*checksum, *digest);
    // Offered to an installation without a version, and not offered again
    // once this build is installed.
    EXPECT_TRUE(isUpdateAvailable(u"0.0.0.0", *server));
    EXPECT_FALSE(isUpdateAvailable(kVersion, *server));
}

// The update run from the download on, for an installation as Setup.exe lays
// it out, with the release's package on the update server.
TEST(ReleaseFiles, UpdatePackagePassesTheUpdatersChecks) {
    imagotwin::testing::TempFolder dir;
    auto files = systemUpdateFiles();
    const UpdatePaths paths =
        buildUpdatePaths((dir / "Imagotwin").u16string() + u"\\" + std::u16string(setup::kProgramName));
    ASSERT_TRUE(files->createFolders(paths.updatesFolder));

    updatetest::FakeTransport server;
    const auto url = updateUrl(kDefaultUpdateHost, kPackagePath);
    ASSERT_TRUE(url);
    server.replies[*url] = updatetest::Reply(readBytes(kPackage));
    ASSERT_TRUE(DownloadPackage(server, *files, *url, paths.packageFile));
    const auto digest = files->hashFileSha256(paths.packageFile);
    const auto checksum = ParseManifestChecksum(manifestTextFromUtf8(readBytes(kOut / "imagotwinversion.ini")));
    ASSERT_TRUE(digest && checksum);
    EXPECT_TRUE(checksumMatches(*digest, *checksum));

    auto zip = ZipReader::Open(kPackage);
    ASSERT_TRUE(zip);
    EXPECT_EQ(validatePackage(*zip), PackageFault::None);
    ASSERT_TRUE(ExtractPackage(*files, paths.packageFile, paths.payloadFolder));
    EXPECT_TRUE(payloadHasProgram(*files, paths.payloadFolder, paths.executableName))
        << "the program must lie at the package's top level";

    // The payload is what the hand-over copies over the installation.
    const auto payload = filesBelow(dir / "Imagotwin" / "settings" / "updates" / "payload");
    for (const auto& [name, contents] : payload)
        EXPECT_NE(name.rfind(u"Settings/", 0), 0u) << "an update must not carry settings";
    EXPECT_EQ(payload, programFiles());
    ASSERT_TRUE(payload.count(u"version.ini"));
    EXPECT_EQ(setup::versionFromIni(payload.at(u"version.ini")), IMAGOTWIN_VERSION_TEXT);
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
