// The hand-over script's bytes, its command line, and what StartHandOver
// leaves behind on each way it can fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_folder.h"
#include "update_fakes.h"
#include "updater/handover.h"
#include "updater/update_messages.h"

namespace imagotwin {
namespace {

using namespace updatetest;
namespace fs = std::filesystem;

// The script for an installation in "C:\Tools\100%\Bildprüfer" (ü as UTF-8
// C3 BC) and process 4242, written out by hand.
const char kGoldenScript[] =
    "@echo off\r\n"
    "chcp 65001 >nul\r\n"
    "setlocal enableextensions\r\n"
    "title Duplora Update\r\n"
    "set /a _n=0\r\n"
    ":wait\r\n"
    "tasklist /FI \"PID eq 4242\" 2>nul | find \"4242\" >nul\r\n"
    "if errorlevel 1 goto go\r\n"
    "set /a _n+=1\r\n"
    "if %_n% GEQ 120 goto go\r\n"
    "ping -n 2 127.0.0.1 >nul\r\n"
    "goto wait\r\n"
    ":go\r\n"
    "ping -n 2 127.0.0.1 >nul\r\n"
    "robocopy \"C:\\Tools\\100%%\\Bildpr\xC3\xBC" "fer\\settings\\updates\\payload\" \"C:\\Tools\\100%%\\Bildpr\xC3\xBC"
    "fer\" /E /IS /IT /R:2 /W:1 /NFL /NDL /NJH /NJS /NP >nul\r\n"
    "if errorlevel 8 goto fail\r\n"
    "start \"\" \"C:\\Tools\\100%%\\Bildpr\xC3\xBC" "fer\\imagotwin.exe\"\r\n"
    "ping -n 2 127.0.0.1 >nul\r\n"
    "rmdir /s /q \"C:\\Tools\\100%%\\Bildpr\xC3\xBC" "fer\\settings\\updates\\payload\" 2>nul\r\n"
    "goto done\r\n"
    ":fail\r\n"
    "start \"\" \"C:\\Tools\\100%%\\Bildpr\xC3\xBC" "fer\\imagotwin.exe\"\r\n"
    ":done\r\n"
    "(goto) 2>nul & del \"%~f0\"\r\n";

// In order: the payload folder, the installation folder, the executable and the process id 4242,
// matching the paths in kGoldenScript. The folder holds a "%" and a non-ASCII letter, so the
// script must show the doubled percent sign and the UTF-8 bytes that "chcp 65001" lets cmd read.
HandOverInput sampleInput() {
    const std::u16string folder = u"C:\\Tools\\100%\\Bildpr\u00FCfer";
    return {folder + u"\\settings\\updates\\payload", folder, folder + u"\\imagotwin.exe", 4242};
}

// The comparison is byte for byte, so CRLF line ends, the escaping and the UTF-8 encoding all
// count.
TEST(HandOverScript, GoldenBytes) {
    EXPECT_EQ(handOverScriptBytes(sampleInput()), std::string(kGoldenScript));
}

// Every "%" is doubled, so an existing "%%" becomes four, and text without one comes back
// unchanged.
TEST(HandOverScript, PercentSignsAreDoubled) {
    EXPECT_EQ(utf8(doublePercent(u"%a%%b")), "%%a%%%%b");
    EXPECT_EQ(utf8(doublePercent(u"plain")), "plain");
}

// The script path gets two pairs of quotes: cmd /c strips the outermost pair, which leaves the
// path itself still quoted.
TEST(HandOverScript, CommandLineQuotesTheScriptTwice) {
    EXPECT_EQ(utf8(handOverCommandLine(u"C:\\Windows\\system32\\cmd.exe", u"C:\\Temp\\dupA1B2.tmp.cmd")),
              "\"C:\\Windows\\system32\\cmd.exe\" /d /c \"\"C:\\Temp\\dupA1B2.tmp.cmd\"\"");
}

// The marker is the UTF-8 byte order mark, then the version, then CRLF.
TEST(HandOverScript, VersionMarkerBytes) {
    EXPECT_EQ(installedVersionBytes(u"2.1.0.0"), "\xEF\xBB\xBF" "2.1.0.0\r\n");
}

// SetUp points the fake system's temporary folder at the real test directory and links it to the
// fixture's FaultyFiles. Files the code writes therefore land on disk, where filesLeft can list
// them.
class HandOver : public ::testing::Test {
public:
    void SetUp() override {
        system.tempFolder = utf16(dir.path().string());
        system.files = &files;
    }
    // The names are sorted so comparisons do not depend on directory iteration order.
    std::vector<std::string> filesLeft() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    testing::TempFolder dir;
    FaultyFiles files;
    FakeSystem system;
    FakePrompts prompts;
};

// On success exactly one file remains: the script, renamed from the temporary name "dup1.tmp" to
// "dup1.tmp.cmd". One process is started with the system folder's cmd.exe, and no message box
// appears.
TEST_F(HandOver, StartsTheInterpreterWithTheWrittenScript) {
    ASSERT_TRUE(StartHandOver(sampleInput(), system, files, prompts));
    EXPECT_EQ(filesLeft(), std::vector<std::string>{"dup1.tmp.cmd"});
    EXPECT_EQ(testing::readBytes(dir / "dup1.tmp.cmd"), std::string(kGoldenScript));
    ASSERT_EQ(system.starts.size(), 1u);
    EXPECT_EQ(utf8(system.starts[0].application), "C:\\Windows\\system32\\cmd.exe");
    // The expected path joins the folder with "/", the same join that `temp` uses in the failure
    // cases.
    const std::string script = dir.path().string() + "/dup1.tmp.cmd";
    EXPECT_EQ(utf8(system.starts[0].commandLine), "\"C:\\Windows\\system32\\cmd.exe\" /d /c \"\"" + script + "\"\"");
    EXPECT_TRUE(prompts.shown.empty());
}

// The `left` column lists the files each failure leaves in the folder. Only a failed start of the
// interpreter shows a message box, whose arguments are the error code, the interpreter and the
// script path.
TEST_F(HandOver, FailuresAndWhatTheyLeave) {
    const std::u16string temp = utf16(dir.path().string()) + u"/dup1.tmp";
    struct Case {
        const char* name;
        std::function<void(HandOver&)> arrange;
        std::vector<std::string> left;
        bool box148;
    } cases[] = {
        {"no temporary name", [](HandOver& t) { t.system.tempFolder.clear(); }, {}, false},
        {"move fails", [&](HandOver& t) { t.files.cannotMove.insert(temp); }, {}, false},
        {"script cannot be created", [&](HandOver& t) { t.files.cannotCreate.insert(temp + u".cmd"); },
         {"dup1.tmp.cmd"}, false},
        {"script written short", [&](HandOver& t) { t.files.shortWrite.insert(temp + u".cmd"); }, {}, false},
        {"system folder unknown", [](HandOver& t) { t.system.sysFolder.reset(); }, {"dup1.tmp.cmd"}, false},
        {"interpreter does not start", [](HandOver& t) { t.system.startError = 2; }, {}, true},
    };
    for (const auto& c : cases) {
        // All cases share the fixture's folder, so it is emptied first.
        for (auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        files = FaultyFiles();
        system = FakeSystem();
        prompts = FakePrompts();
        // Assigning fresh fakes drops the system's link to files and its temporary folder, so
        // SetUp must run again before arrange.
        SetUp();
        c.arrange(*this);
        EXPECT_FALSE(StartHandOver(sampleInput(), system, files, prompts)) << c.name;
        EXPECT_EQ(filesLeft(), c.left) << c.name;
        ASSERT_EQ(prompts.shown.size(), c.box148 ? 1u : 0u) << c.name;
        if (c.box148) {
            const UpdateMessage& m = prompts.shown[0];
            EXPECT_EQ(m.textId, kTextScriptStartFailed);
            EXPECT_EQ(m.captionId, kCaptionUpdateError);
            EXPECT_EQ(m.kind, UpdateBoxKind::Error);
            ASSERT_EQ(m.args.size(), 3u);
            // The code 2 set through startError is passed on unchanged as the first argument.
            EXPECT_EQ(std::get<uint32_t>(m.args[0]), 2u);
            EXPECT_EQ(utf8(std::get<std::u16string>(m.args[1])), "C:\\Windows\\system32\\cmd.exe");
            EXPECT_EQ(std::get<std::u16string>(m.args[2]), temp + u".cmd");
        }
    }
}

}  // namespace
}  // namespace imagotwin
