// The update run end to end under Windows (or Wine): a local HTTPS server
// started by updater_e2e.sh serves the manifest and the package, the probe
// program (update_probe.exe, file version 1.0.0.0) runs one interactive run
// from a fresh installation folder, and the test reads the probe's log, its
// exit code and the files left behind. Also CNG hashing against known
// digests.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/utf.h"
#include "updater/handover.h"
#include "updater/update_messages.h"
#include "updater/update_run.h"
#include "updater/wide_text_win.h"
#include "update_test_server.h"
#include "zip/zip_test_builder.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;

using namespace updatetest;

// The probe program is expected to sit next to the test program in the same folder.
fs::path programFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

std::string sha256(const std::string& bytes, const fs::path& scratch) {
    // CNG hashes files, not memory, so the bytes go through scratch/hash.bin first; a failed hash
    // returns "", which then fails the comparison with any digest.
    writeAll(scratch / "hash.bin", bytes);
    auto files = systemUpdateFiles();
    auto hex = files->hashFileSha256(scratch.u16string() + u"\\hash.bin");
    return hex ? utf16ToUtf8(*hex, LoneSurrogates::Replace) : "";
}

TEST(UpdateFilesWin, HashesWithCng) {
    const fs::path dir = fs::temp_directory_path() / "imagotwin-hash-test";
    fs::create_directories(dir);
    // These are the known SHA-256 digests of "", "abc" and a million 'a' bytes.
    EXPECT_EQ(sha256("", dir), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc", dir), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Several 64 KiB blocks and a partial one.
    EXPECT_EQ(sha256(std::string(1000000, 'a'), dir),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // A file that does not exist yields an empty optional, not a digest.
    EXPECT_FALSE(systemUpdateFiles()->hashFileSha256(dir.u16string() + u"\\missing.bin"));
    fs::remove_all(dir);
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    // Runs once for the suite, before any test, so that WinHTTP accepts the local server's
    // certificate.
    static void SetUpTestSuite() { trustTestCa(); }

    void SetUp() override {
        IMAGOTWIN_NEED_TEST_SERVER();
        root = testServerRoot();
        // The process id and the counter together make each test's folder unique, e.g.
        // imagotwin-update-4242-3 for the third test in process 4242.
        static int serial = 0;
        work = fs::temp_directory_path() /
               ("imagotwin-update-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
        fs::create_directories(work / "app");
        // Each run starts from a fresh installation folder holding only the probe; probeBytes lets
        // the packages carry the probe itself as the program.
        fs::copy_file(programFolder() / "update_probe.exe", work / "app" / "update_probe.exe");
        probeBytes = readAll(work / "app" / "update_probe.exe");
        // Clears what a previous test left on the server; with control.json gone, the server gives
        // its default answers.
        fs::remove_all(root / "updates");
        fs::remove(root / "control.json");
        fs::remove(root / "requests.log");
    }

    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a folder that is still in use from throwing during
        // teardown.
        fs::remove_all(work, ec);  // a hand-over script may still hold it; the prefix's temp folder is scratch
    }

    void serve(const std::string& manifest, const std::optional<std::string>& package,
               const std::string& control = "{}") {
        updatetest::serve(manifest, package ? &*package : nullptr, control);
    }

    std::string offer(const std::string& package) {
        return "versioninfo=2.0.0.0\r\nsha256_x64=" + sha256(package, work) + "\r\n";
    }

    std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<ziptest::Entry> list;
        for (const auto& [name, data] : entries) {
            ziptest::Entry e;
            e.name = name;
            e.data = data;
            // Method 8 is deflate, so every entry is stored compressed.
            e.method = 8;
            list.push_back(e);
        }
        const auto bytes = ziptest::build(list);
        return std::string(bytes.begin(), bytes.end());
    }

    // Runs the probe and returns its exit code.
    DWORD runProbe() {
        const std::wstring exe = (work / "app" / "update_probe.exe").wstring();
        const std::string hostText = testServerHost();
        const std::wstring host(hostText.begin(), hostText.end());
        // Without the third argument "silent" the probe runs interactively, answering Yes to every
        // question.
        std::wstring line = L"\"" + exe + L"\" " + host + L" \"" + (work / "probe.log").wstring() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, so it gets the mutable buffer
        // line.data(); 0xFFFFFFFF never equals 0 or 100 + an outcome.
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 0xFFFFFFFF;
        // After the 120-second wait the exit code is read anyway, so a probe that is still running
        // shows up as a mismatch, not a hang.
        WaitForSingleObject(pi.hProcess, 120000);
        DWORD code = 0xFFFFFFFF;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }

    std::vector<std::string> lines(const fs::path& p) const {
        std::vector<std::string> out;
        std::istringstream in(readAll(p));
        // The probe writes lines ending in "\n" in binary mode, so getline leaves no trailing
        // '\r'.
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& l : lines(work / "probe.log"))
            if (l.rfind("box ", 0) == 0) out.push_back(l.substr(4));
        return out;
    }
    std::vector<std::string> requests() const { return lines(root / "requests.log"); }
    fs::path updates() const { return work / "app" / "settings" / "updates"; }

    fs::path root, work;
    std::string probeBytes;
};

// Mirrors the probe's exit code of 100 + the outcome.
constexpr DWORD exitFor(UpdateOutcome o) { return 100 + static_cast<DWORD>(o); }
// For these two errors the probe logs the fixed text itself rather than a text id, so the expected
// line is built from that text.
const std::string kChecksumBox = "E " + utf16ToUtf8(kTextChecksumRejected, LoneSurrogates::Replace) + " 146";
const std::string kRejectedBox = "E " + utf16ToUtf8(kTextPackageRejected, LoneSurrogates::Replace) + " 146";
const std::string kManifestGet = "GET /updates/imagotwinversion.ini";
const std::string kPackageGet = "GET /updates/UpdateQVx64.zip";

TEST_F(UpdateEndToEnd, ServerFailuresAndNoUpdate) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string control;
        UpdateOutcome outcome;
        std::string box;
    } cases[] = {
        {"no update: the file version 1.0.0.0 is current", "versioninfo=1.0.0.0\r\n", "{}", UpdateOutcome::NoUpdate,
         "I 139 145"},
        {"manifest 404", "", R"({"/updates/imagotwinversion.ini": {"status": 404}})", UpdateOutcome::ServerUnreachable,
         "E 137 146"},
        {"manifest 500", "", R"({"/updates/imagotwinversion.ini": {"status": 500}})", UpdateOutcome::ServerUnreachable,
         "E 137 146"},
        {"manifest of 65,537 bytes", "versioninfo=2.0\r\n" + std::string(65537 - 17, 'x'), "{}",
         UpdateOutcome::ServerUnreachable, "E 137 146"},
        {"empty manifest", "", "{}", UpdateOutcome::InvalidResponse, "E 138 146"},
    };
    for (const auto& c : cases) {
        // The probe appends to its log, so each case starts from an empty log.
        fs::remove(work / "probe.log");
        serve(c.manifest, std::nullopt, c.control);
        EXPECT_EQ(runProbe(), exitFor(c.outcome)) << c.name;
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box}) << c.name;
    }
}

TEST_F(UpdateEndToEnd, ManifestWithoutChecksumIsRefusedBeforeDownloading) {
    serve("versioninfo=2.0.0.0\r\n", zipOf({{"update_probe.exe", probeBytes}}));
    EXPECT_EQ(runProbe(), exitFor(UpdateOutcome::ChecksumRejected));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Q 140 145", kChecksumBox}));
    // Only the manifest was requested: the run stopped before downloading the package.
    EXPECT_EQ(requests(), std::vector<std::string>{kManifestGet});
}

TEST_F(UpdateEndToEnd, BadPackages) {
    const std::string good = zipOf({{"update_probe.exe", probeBytes}});
    struct Case {
        const char* name;
        std::string manifest;
        std::string package;
        std::string control;
        UpdateOutcome outcome;
        std::string box;
    } cases[] = {
        {"wrong checksum", "versioninfo=2.0\r\nsha256_x64=" + std::string(64, 'a') + "\r\n", good, "{}",
         UpdateOutcome::ChecksumRejected, kChecksumBox},
        {"package 404", offer(good), good, R"({"/updates/UpdateQVx64.zip": {"status": 404}})",
         UpdateOutcome::DownloadFailed, "E 141 146"},
        {"wrong Content-Length", offer(good), good,
         R"({"/updates/UpdateQVx64.zip": {"length": )" + std::to_string(good.size() + 10) + "}}",
         UpdateOutcome::DownloadFailed, "E 141 146"},
        {"body without PK", offer("MZ" + good), "MZ" + good, "{}", UpdateOutcome::DownloadFailed, "E 141 146"},
    };
    for (const auto& c : cases) {
        fs::remove(work / "probe.log");
        serve(c.manifest, c.package, c.control);
        EXPECT_EQ(runProbe(), exitFor(c.outcome)) << c.name;
        EXPECT_EQ(boxes(), (std::vector<std::string>{"Q 140 145", c.box})) << c.name;
        // A failed download must leave behind no package, partial file or extracted payload.
        EXPECT_FALSE(fs::exists(updates() / "UpdateQVx64.zip")) << c.name;
        EXPECT_FALSE(fs::exists(updates() / "UpdateQVx64.zip.part")) << c.name;
        EXPECT_FALSE(fs::exists(updates() / "payload")) << c.name;
    }
}

TEST_F(UpdateEndToEnd, TraversalNameWritesNothing) {
    const std::string package = zipOf({{"update_probe.exe", probeBytes}, {"..\\evil.dll", "x"}});
    serve(offer(package), package);
    EXPECT_EQ(runProbe(), exitFor(UpdateOutcome::ExtractFailed));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Q 140 145", "E 142 146"}));
    EXPECT_FALSE(fs::exists(updates() / "payload"));
    EXPECT_FALSE(fs::exists(updates() / "UpdateQVx64.zip"));
    EXPECT_FALSE(fs::exists(updates() / "evil.dll"));
    // The entry's name is checked both in the updates folder and in the installation folder, where
    // its "..\" would lead.
    EXPECT_FALSE(fs::exists(work / "app" / "evil.dll"));
}

TEST_F(UpdateEndToEnd, PackageWithoutTheProgramIsRejected) {
    // The package lacks an entry named like the running program, update_probe.exe, so it is
    // rejected.
    const std::string package = zipOf({{"Duplora.exe", probeBytes}, {"readme.txt", "hello"}});
    serve(offer(package), package);
    EXPECT_EQ(runProbe(), exitFor(UpdateOutcome::PackageRejected));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Q 140 145", kRejectedBox}));
    EXPECT_FALSE(fs::exists(updates() / "payload"));
    EXPECT_FALSE(fs::exists(updates() / "UpdateQVx64.zip"));
}

TEST_F(UpdateEndToEnd, GoodPackageHandsOverToTheInterpreter) {
    const std::string package = zipOf({{"update_probe.exe", probeBytes}, {"lang/de.txt", "de"}});
    serve(offer(package), package);
    EXPECT_EQ(runProbe(), 0u);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Q 140 145", "Q 143 147"}));
    EXPECT_EQ(requests(), (std::vector<std::string>{kManifestGet, kPackageGet}));

    const auto log = lines(work / "probe.log");
    // After ExitProcess the probe cannot log an outcome, so its log holds exactly four lines.
    ASSERT_EQ(log.size(), 4u);  // two questions, the start, the exit: no outcome after ExitProcess
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string cmd = utf16ToUtf8(fromWide(system), LoneSurrogates::Replace) + "\\cmd.exe";
    // rfind(..., 0) == 0 tests that log[2] starts with the interpreter from the system folder,
    // started with /d /c and the script's opening quotes.
    ASSERT_EQ(log[2].rfind("start " + cmd + "|\"" + cmd + "\" /d /c \"\"", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "exit 0");

    // The script as it was when the interpreter started, for this
    // installation and the probe's process.
    const std::string script = readAll(work / "probe.log.cmd");
    const std::u16string app = (work / "app").u16string();
    // The 7 skips the length of "PID eq ", and stoul reads the digits that follow.
    const size_t pidAt = script.find("PID eq ") + 7;
    const uint32_t pid = static_cast<uint32_t>(std::stoul(script.substr(pidAt)));
    // The whole script must equal what handOverScriptBytes builds for the payload folder, the
    // installation, the program and the probe's pid.
    EXPECT_EQ(script, handOverScriptBytes({app + u"\\settings\\updates\\payload", app,
                                           app + u"\\update_probe.exe", pid}));
    EXPECT_NE(pid, GetCurrentProcessId());
    // The expected file holds the UTF-8 byte order mark, then the new version followed by CRLF.
    EXPECT_EQ(readAll(updates() / "version.txt"), "\xEF\xBB\xBF" "2.0.0.0\r\n");
    EXPECT_FALSE(fs::exists(updates() / "UpdateQVx64.zip"));
}

}  // namespace
}  // namespace imagotwin
