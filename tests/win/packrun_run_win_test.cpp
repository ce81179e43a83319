// packrun run as a process: help, hand-over to the setup program, work
// folders, and entries that try to leave the work folder. The stub under
// test is the hooked build (help text to a file, payload from a file on
// request); the default payload's Setup.exe records its command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using ziptest::ScratchDir;

// Sets environment variables for the processes started meanwhile.
class EnvOverride {
public:
    // Each variable's current value is read into a 2048-character buffer before it is overwritten.
    // The value is kept only when it fits, and `had` records whether the variable existed, so the
    // destructor can tell a value to put back from a variable to delete.
    EnvOverride(std::vector<std::pair<std::wstring, std::wstring>> vars) {
        for (auto& [name, value] : vars) {
            wchar_t old[2048];
            const DWORD n = GetEnvironmentVariableW(name.c_str(), old, 2048);
            saved_.push_back({name, n > 0 && n < 2048 ? std::wstring(old, n) : std::wstring(), n > 0});
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
    }
    ~EnvOverride() {
        // Variables that did not exist before are removed by passing nullptr rather than being
        // left set to an empty string.
        for (const auto& s : saved_) SetEnvironmentVariableW(s.name.c_str(), s.had ? s.value.c_str() : nullptr);
    }

private:
    // One entry per overridden variable, holding the old value and whether the variable existed.
    struct Saved {
        std::wstring name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// The command line is the quoted stub path followed directly by `arguments`, so every caller
// starts its arguments with a blank (" /si"). With no application name given, the system takes the
// program from that quoted first token.
HANDLE startStub(const fs::path& exe, const std::wstring& arguments) {
    std::wstring line = L"\"" + exe.wstring() + L"\"" + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command-line buffer, which is why it gets the mutable
    // `line.data()` and not a literal.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    // Only the process handle is needed, so the thread handle is closed at once. The caller owns
    // the returned handle and passes it to waitFor, which closes it.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Waits at most two minutes and always closes the handle. On a timeout or a failed wait, the
// preset 0xDEAD is returned, which matches none of the exit codes the tests expect, so the check
// fails instead of hanging.
DWORD waitFor(HANDLE process) {
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

DWORD runStub(const fs::path& exe, const std::wstring& arguments) {
    HANDLE p = startStub(exe, arguments);
    // A stub that could not be started yields 0xBAD, which keeps it apart from waitFor's timeout
    // value in failure messages.
    return p ? waitFor(p) : 0xBAD;
}

// Accepts exactly 32 upper-case hex digits, the form folderNameFromGuid gives: a GUID with its
// braces and dashes removed. Lower-case digits do not match.
bool isWorkFolderName(const std::wstring& name) {
    if (name.size() != 32) return false;
    for (wchar_t c : name)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    return true;
}

std::vector<fs::path> workFolders(const fs::path& temp) {
    std::vector<fs::path> out;
    // Every entry in the folder is listed, files included, so the callers' count checks also catch
    // stray files left in temp.
    for (const auto& item : fs::directory_iterator(temp)) out.push_back(item.path());
    return out;
}

// The setup program runs on its own; wait for what it writes.
std::string waitForCommandLine(const fs::path& work) {
    const fs::path file = work / "cmdline.txt";
    // Polls at most 600 times, 100 ms apart (about a minute). The extra 100 ms afterwards gives
    // the setup program time to finish writing a file that has only just appeared.
    for (int i = 0; i < 600 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ziptest::readFile(file);
}

// The part of a command line after the quoted program path and one blank.
std::string parametersOf(const std::string& commandLine) {
    // Example: `"C:\w\Setup.exe"  /deltempFolder` closes at the second quote. The rest is `
    // /deltempFolder`, and dropping one blank gives ` /deltempFolder`. Unexpected forms get a
    // marker prefix so a failure message shows them rather than matching by chance.
    if (commandLine.empty() || commandLine[0] != '"') return "<unquoted> " + commandLine;
    const size_t close = commandLine.find('"', 1);
    if (close == std::string::npos) return "<unterminated> " + commandLine;
    std::string rest = commandLine.substr(close + 1);
    return rest.empty() || rest[0] != ' ' ? rest : rest.substr(1);
}

class PackrunRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp());
        // The hooked stub is copied in under the name packrun.exe, because the stub names itself
        // after its own file name.
        fs::copy_file(PACKRUN_HOOKED_EXE, stub());
    }
    fs::path temp() const { return dir_ / "temp"; }
    fs::path stub() const { return dir_ / "packrun.exe"; }
    // Both TEMP and TMP are pointed at `t` because the Windows temp-path lookup checks TMP before
    // TEMP. The extra pairs let a test add hook variables.
    EnvOverride tempIs(const fs::path& t, std::vector<std::pair<std::wstring, std::wstring>> more = {}) {
        more.push_back({L"TEMP", t.wstring()});
        more.push_back({L"TMP", t.wstring()});
        // The object is returned as a prvalue, so the copy is elided and only one destructor
        // restores the environment when the caller's `env` goes out of scope.
        return EnvOverride(more);
    }
    ScratchDir dir_;
};

TEST_F(PackrunRun, HelpShowsTheStubNameAndEndsWithOne) {
    const std::string text =
        "packrun.exe /si This performs an unattended installation with default options. (silently)\r\n"
        "packrun.exe /Dir=<pathname> Replace default folder with custom installation path.\r\n"
        "more parameters\r\n/re Create system restore point\r\n/st Create start menu entries\r\n"
        "/de Create desktop shortcut\r\n/la Launch program after installation\r\n"
        "/up automatically check for updates\r\n/us install for all users\r\n"
        "/lg installs with a language file identified by the locale ID (packrun.exe /lg=lang_en)\r\n"
        "packrun.exe /si /dir=C:\\DirectoryToInstall /re /st\r\n"
        "would silently install packrun.exe in the C:\\DirectoryToInstall folder, create a system "
        "restore point and create start menu entries\r\n"
        "Uninstaller.exe /si would silently uninstall\r\n             ";
    // Each line asks for help in a different position or case. `env` lives inside the loop body,
    // so it is restored after each run.
    for (const std::wstring args : {L" /HELP", L" /?", L" /si /Help", L" /dir=C:\\x /?"}) {
        const fs::path helpFile = dir_ / "help.txt";
        // Removing the file first keeps a file from an earlier iteration from passing the check.
        fs::remove(helpFile);
        auto env = tempIs(temp(), {{L"PACKRUN_HELP_FILE", helpFile.wstring()}});
        EXPECT_EQ(runStub(stub(), args), 1u);
        EXPECT_EQ(ziptest::readFile(helpFile), "packrun-Help\n" + text);
        EXPECT_TRUE(fs::is_empty(temp())) << "help extracts nothing";
    }
    // A renamed stub names itself.
    fs::copy_file(stub(), dir_ / "Tool.Setup.exe");
    auto env = tempIs(temp(), {{L"PACKRUN_HELP_FILE", (dir_ / "help2.txt").wstring()}});
    EXPECT_EQ(runStub(dir_ / "Tool.Setup.exe", L" /help"), 1u);
    const std::string got = ziptest::readFile(dir_ / "help2.txt");
    // `rfind(..., 0) == 0` is a prefix test. "Tool.Setup.exe" loses only its last extension, so
    // the stub names itself "Tool.Setup".
    EXPECT_EQ(got.rfind("Tool.Setup-Help\nTool.Setup.exe /si This", 0), 0u) << got;
}

// The table shows that forwarding starts at the first slash: "-si" forwards nothing, and " -x /la
// ..." keeps the quoted option whole. "/deltempFolder" is always added. With nothing forwarded,
// the setup line carries two blanks before it, so parametersOf leaves one.
TEST_F(PackrunRun, SetupReceivesTheForwardedOptionsAndDelTempFolder) {
    struct Case {
        std::wstring args;
        std::string parameters;
    } cases[] = {
        {L" /si /dir=C:\\Apps", "/si /dir=C:\\Apps /deltempFolder"},
        {L"", " /deltempFolder"},
        {L" -si", " /deltempFolder"},
        {L" -x /la \"/dir=C:\\My Apps\"", "/la \"/dir=C:\\My Apps\" /deltempFolder"},
    };
    for (const auto& c : cases) {
        // `&c - cases` is the case's index, so each case gets its own temp0..temp3 and finds
        // exactly one work folder.
        const fs::path t = dir_ / ("temp" + std::to_string(&c - cases));
        fs::create_directories(t);
        auto env = tempIs(t);
        EXPECT_EQ(runStub(stub(), c.args), 0u);
        const auto folders = workFolders(t);
        ASSERT_EQ(folders.size(), 1u);
        const fs::path work = folders[0];
        EXPECT_TRUE(isWorkFolderName(work.filename().wstring())) << work.filename().string();
        // The stub has already exited with 0, but the setup program it started may still be
        // writing its command line, hence the wait.
        EXPECT_EQ(parametersOf(waitForCommandLine(work)), c.parameters);
        // The payload stays for the setup program: archive copy and entries.
        EXPECT_TRUE(fs::is_regular_file(work / "temp.zip"));
        EXPECT_TRUE(fs::is_regular_file(work / "Setup.exe"));
        EXPECT_EQ(ziptest::readFile(work / "version.ini").substr(0, 9), "[Version]");
        EXPECT_TRUE(fs::is_regular_file(work / "docs" / "readme.txt"));
    }
}

TEST_F(PackrunRun, RunsAtTheSameTimeUseTheirOwnFolders) {
    auto env = tempIs(temp());
    // Both stubs are started before either is waited on, so their runs overlap.
    HANDLE a = startStub(stub(), L" /first");
    HANDLE b = startStub(stub(), L" /second");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(waitFor(a), 0u);
    EXPECT_EQ(waitFor(b), 0u);
    const auto folders = workFolders(temp());
    ASSERT_EQ(folders.size(), 2u);
    std::vector<std::string> seen;
    for (const auto& f : folders) {
        EXPECT_TRUE(isWorkFolderName(f.filename().wstring()));
        seen.push_back(parametersOf(waitForCommandLine(f)));
    }
    // Sorting makes the comparison independent of directory listing order.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"/first /deltempFolder", "/second /deltempFolder"}));
}

TEST_F(PackrunRun, EntriesNamingPlacesOutsideTheWorkFolderAreSkipped) {
    using ziptest::Entry;
    // The entries try parent references with both slash kinds, a directory entry carrying a Unix
    // mode in the upper half of its external attributes, a "..." component, a drive prefix
    // recorded with an MS-DOS version-made-by, a rooted name, and one deflated entry.
    const auto archive = ziptest::build({
        Entry{.name = "x/../../escape1.txt", .data = "1"},
        Entry{.name = "..\\escape2.txt", .data = "2"},
        Entry{.name = "x/../../escape3/", .external = 040755u << 16},
        Entry{.name = "a/b/../../../inside3.txt", .data = "3"},
        Entry{.name = "...\\escape4.txt", .data = "4"},
        Entry{.name = "C:\\inside.txt", .data = "in", .versionMadeBy = 0x0014, .external = 0x20},
        Entry{.name = "/rooted.txt", .data = "rooted"},
        Entry{.name = "sub/ok.txt", .data = "ok", .method = 8},
    });
    ziptest::writeFile(dir_ / "payload.zip", archive);
    auto env = tempIs(temp(), {{L"PACKRUN_PAYLOAD_FILE", (dir_ / "payload.zip").wstring()}});
    EXPECT_EQ(runStub(stub(), L" /si"), 0u);

    const auto folders = workFolders(temp());
    const auto found = std::find_if(folders.begin(), folders.end(), [](const fs::path& p) {
        return isWorkFolderName(p.filename().wstring());
    });
    ASSERT_NE(found, folders.end());
    const fs::path work = *found;
    // The escape names are checked in temp, the scratch folder, its parent, and the work folder
    // itself, so a flattened or stripped name would also be caught.
    for (const fs::path& place : {temp(), dir_.path(), dir_.path().parent_path(), work})
        for (const char* name : {"escape1.txt", "escape2.txt", "escape3", "escape4.txt"})
            EXPECT_FALSE(fs::exists(place / name)) << (place / name).string();
    // Checking for exactly one entry in temp also shows that the escape3 directory was not created
    // there.
    EXPECT_EQ(folders.size(), 1u);
    EXPECT_EQ(ziptest::readFile(work / "inside.txt"), "in");
    EXPECT_EQ(ziptest::readFile(work / "inside3.txt"), "3");  // cleaned to a plain name
    EXPECT_EQ(ziptest::readFile(work / "rooted.txt"), "rooted");
    EXPECT_EQ(ziptest::readFile(work / "sub" / "ok.txt"), "ok");
}

}  // namespace
