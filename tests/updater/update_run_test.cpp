// The run's decisions against a fake server, fake boxes and a fake process
// start over a real scratch installation: which boxes appear in interactive
// and silent runs, which files remain, and the busy and once flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "common/temp_folder.h"
#include "update_fakes.h"
#include "updater/update_messages.h"
#include "updater/update_run.h"
#include "zip/zip_test_builder.h"

namespace imagotwin {
namespace {

using namespace updatetest;
namespace fs = std::filesystem;

const std::u16string kManifestUrl = u"https://imagotwin.example/updates/imagotwinversion.ini";
const std::u16string kPackageUrl = u"https://imagotwin.example/updates/UpdateQVx64.zip";

// Packages travel as Reply bodies, so the builder's bytes are copied into a std::string unchanged.
std::string zipOf(const std::vector<ziptest::Entry>& entries) {
    const auto bytes = ziptest::build(entries);
    return std::string(bytes.begin(), bytes.end());
}

// Only the name and the data are set; every other field keeps the builder's default, and the data
// defaults to "MZ".
ziptest::Entry entry(const std::string& name, const std::string& data = "MZ") {
    ziptest::Entry e;
    e.name = name;
    e.data = data;
    return e;
}

// The expected checksum comes from the same hashFileSha256 of systemUpdateFiles that FaultyFiles
// passes through to, so the test and the run compute it the same way.
std::string sha256Of(const std::string& bytes) {
    testing::TempFolder dir;
    testing::writeBytes(dir / "f", bytes);
    return utf8(*systemUpdateFiles()->hashFileSha256(utf16((dir / "f").string())));
}

// Only the "checksum in capitals" case uses this, to show that a checksum in upper case is
// accepted.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(c));
    return s;
}

// The program sits at the top of the archive, and one more file sits in a subfolder;
// GoodUpdateHandsOverAndEnds reads both back from the payload folder.
const std::string kGoodPackage = zipOf({entry("imagotwin.exe", "MZ new"), entry("lang/de.txt", "de")});

// What the server holds for one case; nullopt: the address answers with a
// failure (such as 404 or 500).
struct Server {
    // With both parts nullopt, a case written as {} has no manifest either, which is the "manifest
    // 404" case.
    Server(std::optional<std::string> m = std::nullopt, std::optional<std::string> p = std::nullopt)
        : manifest(std::move(m)), package(std::move(p)) {}
    std::optional<std::string> manifest;
    std::optional<std::string> package;
};

Server offering(const std::string& package, const std::string& checksumLine) {
    return {"versioninfo=2.0.0.0\r\n" + checksumLine + "\r\n", package};
}
// The one-argument form announces the package's true checksum in lower case.
Server offering(const std::string& package) { return offering(package, "sha256_x64=" + sha256Of(package)); }

// Box strings use the form of FakePrompts::log: the kind letter, then the message id, or the fixed
// text when a box has one.
struct Case {
    const char* name;
    Server server;
    UpdateOutcome outcome;
    std::vector<std::string> boxes;        // interactive run, every question answered Yes
    std::vector<std::string> silentBoxes;  // silent run
    std::vector<std::string> left;         // below settings/updates afterwards (interactive run)
    bool sessionFails = false;
    uint32_t startError = 0;
};

// These two boxes carry fixed text rather than a message id, so log writes out the text itself.
const std::string kChecksumText = "E:" + utf8(std::u16string(kTextChecksumRejected));
const std::string kRejectedText = "E:" + utf8(std::u16string(kTextPackageRejected));

std::vector<Case> cases() {
    return {
        {"session cannot open", offering(kGoodPackage), UpdateOutcome::NetworkFailed, {"E:136"}, {}, {}, true},
        {"manifest 404", {}, UpdateOutcome::ServerUnreachable, {"E:137"}, {}, {}},
        {"manifest of 65,537 bytes", {std::string(65537, 'v')}, UpdateOutcome::ServerUnreachable, {"E:137"}, {}, {}},
        {"empty manifest", {""}, UpdateOutcome::InvalidResponse, {"E:138"}, {}, {}},
        {"version 2.1b", {"version=2.1b\r\n"}, UpdateOutcome::InvalidResponse, {"E:138"}, {}, {}},
        {"no update", {"versioninfo=1.0.0.0\r\n"}, UpdateOutcome::NoUpdate, {"I:139"}, {}, {}},
        {"older server", {"versioninfo=0.9.9.9\r\n"}, UpdateOutcome::NoUpdate, {"I:139"}, {}, {}},
        {"no checksum", offering(kGoodPackage, ""), UpdateOutcome::ChecksumRejected, {"Q:140", kChecksumText},
         {}, {}},
        {"checksum of 63 units", offering(kGoodPackage, "sha256_x64=" + sha256Of(kGoodPackage).substr(1)),
         UpdateOutcome::ChecksumRejected, {"Q:140", kChecksumText}, {}, {}},
        {"checksum not hexadecimal", offering(kGoodPackage, "sha256_x64=" + std::string(64, 'g')),
         UpdateOutcome::ChecksumRejected, {"Q:140", kChecksumText}, {}, {}},
        {"wrong checksum", offering(kGoodPackage, "sha256_x64=" + sha256Of("other")),
         UpdateOutcome::ChecksumRejected, {"Q:140", kChecksumText}, {}, {}},
        {"package 404", {"versioninfo=2.0\r\nsha256_x64=" + sha256Of(kGoodPackage) + "\r\n"},
         UpdateOutcome::DownloadFailed, {"Q:140", "E:141"}, {}, {}},
        {"package without PK", offering("ZIP!" + kGoodPackage), UpdateOutcome::DownloadFailed,
         {"Q:140", "E:141"}, {}, {}},
        {"not an archive", offering("PK but no archive"), UpdateOutcome::ExtractFailed, {"Q:140", "E:142"}, {}, {}},
        {"traversal name", offering(zipOf({entry("imagotwin.exe"), entry("..\\evil.dll")})),
         UpdateOutcome::ExtractFailed, {"Q:140", "E:142"}, {}, {}},
        {"program missing", offering(zipOf({entry("readme.txt")})), UpdateOutcome::PackageRejected,
         {"Q:140", kRejectedText}, {}, {}},
        {"only the maker's old file name", offering(zipOf({entry("Duplora.exe")})), UpdateOutcome::PackageRejected,
         {"Q:140", kRejectedText}, {}, {}},
        {"program in a subfolder only", offering(zipOf({entry("bin/imagotwin.exe")})),
         UpdateOutcome::PackageRejected, {"Q:140", kRejectedText}, {}, {}},
        {"script does not start", offering(kGoodPackage), UpdateOutcome::HandOverFailed,
         {"Q:140", "Q:143", "E:148", "E:144"}, {"E:148"}, {"UpdateQVx64.zip", "payload"}, false, 5},
        {"good update", offering(kGoodPackage), UpdateOutcome::HandedOver, {"Q:140", "Q:143"}, {},
         {"payload", "version.txt"}},
        {"checksum in capitals", offering(kGoodPackage, "SHA256_X64 = " + upper(sha256Of(kGoodPackage))),
         UpdateOutcome::HandedOver, {"Q:140", "Q:143"}, {}, {"payload", "version.txt"}},
    };
}

// dir is declared first, so the scratch folder exists before the fakes; files comes before system
// because system.files points at it.
class UpdateRun : public ::testing::Test {
protected:
    // Each case starts from an empty scratch folder with only install and temp in it. Assigning
    // fresh fakes resets requests, readSizes, sessionsOpen, the temp counter and the recorded
    // boxes. A part that is nullopt gets no reply, so get() returns nullptr and the run sees a
    // failed request.
    void prepare(const Case& c) {
        fs::remove_all(dir.path());
        fs::create_directories(dir / "install");
        fs::create_directories(dir / "temp");
        transport = FakeTransport();
        transport.sessionFails = c.sessionFails;
        if (c.server.manifest) transport.replies[kManifestUrl] = Reply{*c.server.manifest};
        if (c.server.package) transport.replies[kPackageUrl] = Reply{*c.server.package};
        system = FakeSystem();
        system.exePath = utf16((dir / "install").string()) + u"\\imagotwin.exe";
        system.tempFolder = utf16((dir / "temp").string());
        // Temp files are made through the faulty layer, so the faults injected there also reach
        // the script file.
        system.files = &files;
        system.startError = c.startError;
        prompts = FakePrompts();
    }
    // The same gate serves every case in a loop, so a busy flag left set by one case would show up
    // as Busy in the next.
    UpdateOutcome run(bool silent) {
        UpdateEnvironment env{transport, files, system, prompts, u"imagotwin.example"};
        return RunUpdate(silent, env, gate);
    }
    // Sorting makes the comparison independent of the order in which entries are listed.
    // directory_iterator throws when the folder is missing, so each interactive case relies on
    // settings/updates existing after the run.
    std::vector<std::string> updatesFolder() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir / "install" / "settings" / "updates"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path updates() const { return dir / "install" / "settings" / "updates"; }

    testing::TempFolder dir;
    FakeTransport transport;
    FaultyFiles files;
    FakeSystem system;
    FakePrompts prompts;
    UpdateRunGate gate;
};

// Each case is also checked for closing every session it opened, freeing the gate, and ending the
// process only when the run handed over.
TEST_F(UpdateRun, InteractiveRuns) {
    for (const Case& c : cases()) {
        prepare(c);
        EXPECT_EQ(run(false), c.outcome) << c.name;
        EXPECT_EQ(prompts.log(), c.boxes) << c.name;
        EXPECT_EQ(updatesFolder(), c.left) << c.name;
        EXPECT_EQ(transport.sessionsOpen, 0) << c.name;
        EXPECT_FALSE(gate.busy.load()) << c.name;
        EXPECT_EQ(system.exitCode.has_value(), c.outcome == UpdateOutcome::HandedOver) << c.name;
    }
}

// The silent run goes through the same cases, and the only box expected there is E:148 in "script
// does not start".
TEST_F(UpdateRun, SilentRunsShowOnlyTheScriptStartFailure) {
    for (const Case& c : cases()) {
        prepare(c);
        EXPECT_EQ(run(true), c.outcome) << c.name;
        EXPECT_EQ(prompts.log(), c.silentBoxes) << c.name;
    }
}

// version.txt holds the UTF-8 byte order mark, then the version and CRLF. The script is the first
// temp file, dup1.tmp, with ".cmd" added, and it must wait for process 4242, the id that
// FakeSystem reports.
TEST_F(UpdateRun, GoodUpdateHandsOverAndEnds) {
    Case c = cases().back();
    prepare(c);
    ASSERT_EQ(run(false), UpdateOutcome::HandedOver);
    EXPECT_EQ(system.exitCode, 0);
    EXPECT_EQ(testing::readBytes(updates() / "version.txt"), "\xEF\xBB\xBF" "2.0.0.0\r\n");
    EXPECT_EQ(testing::readBytes(updates() / "payload" / "imagotwin.exe"), "MZ new");
    EXPECT_EQ(testing::readBytes(updates() / "payload" / "lang" / "de.txt"), "de");
    ASSERT_EQ(system.starts.size(), 1u);
    const std::string script = testing::readBytes(dir / "temp" / "dup1.tmp.cmd");
    EXPECT_NE(script.find("robocopy \"" + (dir / "install").string() + "\\settings\\updates\\payload\" \"" +
                          (dir / "install").string() + "\""),
              std::string::npos);
    EXPECT_NE(script.find("find \"4242\""), std::string::npos);
    // The two questions carry the installed and the offered version.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].captionId, kCaptionUpdate);
    EXPECT_EQ(std::get<std::u16string>(prompts.shown[0].args[0]), u"1.0.0.0");
    EXPECT_EQ(std::get<std::u16string>(prompts.shown[0].args[1]), u"2.0.0.0");
    EXPECT_EQ(prompts.shown[1].captionId, kCaptionRestart);
}

// With answers {false}, the first question (Q:140) is declined, so only the manifest is fetched.
// With {true, false}, the download and the extraction finish, but the restart is declined, so the
// archive and the payload stay and no process starts.
TEST_F(UpdateRun, DeclinedQuestionsEndTheRun) {
    prepare(cases().back());
    prompts.answers = {false};
    EXPECT_EQ(run(false), UpdateOutcome::DownloadDeclined);
    EXPECT_EQ(transport.requests, std::vector<std::u16string>{kManifestUrl});

    prepare(cases().back());
    prompts.answers = {true, false};
    EXPECT_EQ(run(false), UpdateOutcome::RestartDeclined);
    EXPECT_EQ(updatesFolder(), (std::vector<std::string>{"UpdateQVx64.zip", "payload"}));
    EXPECT_TRUE(system.starts.empty());
}

// A manifest without a checksum still removes an archive left by an earlier run, and the package
// is never requested.
TEST_F(UpdateRun, AManifestWithoutChecksumDownloadsNothing) {
    prepare(cases().back());
    testing::writeBytes(updates() / "UpdateQVx64.zip", "kept from an earlier run");
    transport.replies[kManifestUrl] = Reply{"versioninfo=2.0.0.0\r\n"};
    EXPECT_EQ(run(false), UpdateOutcome::ChecksumRejected);
    EXPECT_EQ(transport.requests, std::vector<std::u16string>{kManifestUrl});
    EXPECT_FALSE(fs::exists(updates() / "UpdateQVx64.zip"));
}

// A file that was in the payload folder before the run must not survive the extraction.
TEST_F(UpdateRun, ExtractionEmptiesTheOldPayloadFirst) {
    prepare(cases().back());
    testing::writeBytes(updates() / "payload" / "stale.dll", "old");
    ASSERT_EQ(run(false), UpdateOutcome::HandedOver);
    EXPECT_FALSE(fs::exists(updates() / "payload" / "stale.dll"));
}

// The host setting, port included, goes straight into the address. A host containing a path ends
// the run as ServerUnreachable before any request is made.
TEST_F(UpdateRun, HostSettingChoosesTheServer) {
    prepare(cases().back());
    UpdateEnvironment env{transport, files, system, prompts, u"updates.example.org:8443"};
    EXPECT_EQ(RunUpdate(false, env, gate), UpdateOutcome::ServerUnreachable);
    EXPECT_EQ(transport.requests,
              std::vector<std::u16string>{u"https://updates.example.org:8443/updates/imagotwinversion.ini"});

    prepare(cases().back());
    UpdateEnvironment bad{transport, files, system, prompts, u"evil.example/x"};
    EXPECT_EQ(RunUpdate(false, bad, gate), UpdateOutcome::ServerUnreachable);
    EXPECT_TRUE(transport.requests.empty());
}

// A gate that is already busy ends the run before any box or request, and the run leaves the flag
// as it found it.
TEST_F(UpdateRun, ABusyGateEndsTheRunQuietly) {
    prepare(cases().back());
    gate.busy = true;
    EXPECT_EQ(run(false), UpdateOutcome::Busy);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(gate.busy.load());  // still the other run's
}

// The first box the run shows throws, after the session was opened; the run must still close the
// session and clear busy while the exception passes through.
TEST_F(UpdateRun, AnExceptionClosesTheSessionAndFreesTheGate) {
    class Throwing final : public UpdatePrompts {
    public:
        bool show(const UpdateMessage&) override { throw std::runtime_error("box"); }
    } throwing;
    prepare(cases().back());
    UpdateEnvironment env{transport, files, system, throwing, u"imagotwin.example"};
    EXPECT_THROW(RunUpdate(false, env, gate), std::runtime_error);
    EXPECT_EQ(transport.sessionsOpen, 0);
    EXPECT_FALSE(gate.busy.load());
}

// Mode 1 starts one interactive run and mode 2 one silent run, and after a claim no later step
// starts another, even in another mode. Mode 0 never starts a run and does not use up the once
// flag, so a later change to mode 1 still gets its run.
TEST(AutomaticUpdate, ModesAndTheOnceFlag) {
    struct Step {
        int mode;
        std::optional<bool> start;  // silent or not; nothing: no run
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"manual mode never starts", {{0, std::nullopt}, {0, std::nullopt}}},
        {"check at start-up once", {{1, false}, {1, std::nullopt}}},
        {"install automatically once", {{2, true}, {2, std::nullopt}, {1, std::nullopt}}},
        {"mode changed to 1 before Back", {{0, std::nullopt}, {1, false}, {1, std::nullopt}}},
    };
    // Each case gets a fresh gate, so the once flag of one case does not carry over.
    for (const auto& c : cases) {
        UpdateRunGate gate;
        for (const Step& s : c.steps) EXPECT_EQ(claimAutomaticRun(s.mode, gate), s.start) << c.name;
    }
}

}  // namespace
}  // namespace imagotwin
