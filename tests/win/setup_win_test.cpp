// Setup.exe and Uninstaller.exe end to end, as the installer stub starts
// them: the payload is laid out in a work folder named like the stub's (32
// hexadecimal digits in %TEMP%) and Setup.exe gets the user's options plus
// /deltempFolder. A small stand-in program plays imagotwin.exe.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "installer/setup/install_log.h"
#include "installer/setup/setup_options.h"
#include "installer/setup/uninstall_entry.h"

namespace {

namespace fs = std::filesystem;
using namespace imagotwin::setup;

// SetUp and TearDown both delete this folder, so no installation from one test reaches the next.
const std::wstring kFolder = L"C:\\Apps\\Imagotwin";

// n counts the terminating NUL, hence n - 1 characters; a failed conversion returns 0 and gives an
// empty string.
std::wstring fromUtf8(const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    // Writing n characters including the NUL fits, because std::wstring keeps room for its own
    // terminator after size() characters.
    MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::wstring out;
    // An empty result means the lookup failed; the buffer is freed whichever way the call went.
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) out = path;
    CoTaskMemFree(path);
    return out;
}

// Polls every 100 ms for up to the given seconds, e.g. 30 gives 300 tries, then checks once more
// so a condition met during the last sleep still counts.
bool waitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

struct Outcome {
    // Stays 0xFFFFFFFF when the process could not be started.
    DWORD exitCode = 0xFFFFFFFF;
    std::string errors;  // what the program wrote to standard error
};

// Starts `program` with `arguments` (already quoted), waits for it and
// collects its standard error.
Outcome run(const std::wstring& program, const std::wstring& arguments) {
    // Standard error goes to a file in %TEMP% named by the tick count and deleted again after it
    // has been read.
    const fs::path errFile = fs::temp_directory_path() / (L"setup-test-err-" + std::to_wstring(GetTickCount()) + L".txt");
    // bInheritHandle TRUE together with inheritance enabled in CreateProcessW lets the child write
    // to this handle as its standard error.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    // The quoted program path is repeated as the first argument; CreateProcessW may modify the
    // command line, so a writable buffer is passed.
    std::wstring line = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION pi{};
    Outcome r;
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // Waits at most two minutes; after a timeout the exit code read is STILL_ACTIVE, 259.
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(err);
    r.errors = readAll(errFile);
    std::error_code ec;
    fs::remove(errFile, ec);
    return r;
}

// Reads from the uninstall key in the 64-bit registry view; a missing key, a missing value or a
// type other than REG_SZ gives nullopt.
std::optional<std::wstring> uninstallValue(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey.begin(), kUninstallKey.end()).c_str(), 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buf[4096] = {};
    // One wchar_t is held back so the zero-filled buffer stays terminated even when the stored
    // string has no NUL of its own.
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    const LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(buf);
}

// Collects every file and subfolder as a path relative to folder; a missing folder or an error
// ends the walk with what was found so far, possibly nothing.
std::set<std::wstring> listing(const fs::path& folder) {
    std::set<std::wstring> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(fs::relative(it->path(), folder, ec).wstring());
    return out;
}

// Wine links the desktop to the home folder of the machine running the tests;
// the tests give it a folder of its own in the prefix for their duration.
class OwnDesktop {
public:
    // Records the current Desktop value and its type, then points it at a folder in %TEMP%; the
    // destructor restores the recorded value or deletes the value if there was none.
    OwnDesktop() {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                        nullptr);
        wchar_t buf[1024] = {};
        DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(key_, L"Desktop", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS)
            saved_ = std::pair<DWORD, std::wstring>(type, buf);
        const std::wstring own = (fs::temp_directory_path() / L"imagotwin-test-desktop").wstring();
        fs::create_directories(own);
        // The byte count includes the terminating NUL.
        RegSetValueExW(key_, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(own.c_str()),
                       static_cast<DWORD>((own.size() + 1) * sizeof(wchar_t)));
    }
    ~OwnDesktop() {
        if (saved_)
            RegSetValueExW(key_, L"Desktop", 0, saved_->first, reinterpret_cast<const BYTE*>(saved_->second.c_str()),
                           static_cast<DWORD>((saved_->second.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key_, L"Desktop");
        RegCloseKey(key_);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key_ = nullptr;
    std::optional<std::pair<DWORD, std::wstring>> saved_;
};

// desktop_ is constructed with the fixture, before SetUp runs, so the desktop check in SetUp
// already sees the redirected folder.
class SetupTest : public testing::Test {
protected:
    void SetUp() override {
        // Stops the test before any desktop shortcut is created or deleted if the redirect did not
        // take effect.
        ASSERT_EQ(knownFolder(FOLDERID_Desktop), (fs::temp_directory_path() / L"imagotwin-test-desktop").wstring());
        // Starts from no installation even when an earlier run left one behind.
        removeInstallation();
    }

    // A fresh work folder the way the stub makes one (a GUID's 32 hex
    // digits in %TEMP%) with the payload; each setup run removes its own.
    void stage() {
        GUID g{};
        CoCreateGuid(&g);
        wchar_t name[40];
        // Writes the GUID fields as uppercase hexadecimal with no braces or dashes, 8 + 4 + 4 + 8
        // × 2 = 32 digits.
        swprintf(name, 40, L"%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0],
                 g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
        work_ = fs::temp_directory_path() / name;
        fs::create_directories(work_ / L"licenses");
        // The path macros are narrow UTF-8 strings, widened by fromUtf8 before they are used as
        // paths.
        fs::copy_file(fromUtf8(SETUP_EXE), work_ / L"Setup.exe");
        fs::copy_file(fromUtf8(UNINSTALLER_EXE), work_ / L"Uninstaller.exe");
        fs::copy_file(fromUtf8(TEST_PROGRAM_EXE), work_ / L"imagotwin.exe");
        fs::copy_file(fromUtf8(VERSION_INI), work_ / L"version.ini");
        std::ofstream(work_ / L"licenses" / L"zlib.txt") << "zlib licence\n";
        // temp.zip is part of the staged folder, but the first test checks that it is never
        // installed.
        std::ofstream(work_ / L"temp.zip") << "PK the stub's archive copy";
    }
    void TearDown() override {
        std::error_code ec;
        // Removes the work folder in case Setup.exe left it behind.
        fs::remove_all(work_, ec);
        removeInstallation();
    }

    static void removeInstallation() {
        std::error_code ec;
        fs::remove_all(kFolder, ec);
        // Removes the shortcut from both the Start menu programs folder and the desktop.
        for (const std::wstring& f : {knownFolder(FOLDERID_Programs), knownFolder(FOLDERID_Desktop)})
            fs::remove(fs::path(f) / L"Imagotwin.lnk", ec);
        // KEY_WOW64_64KEY matches the registry view that uninstallValue reads.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey.begin(), kUninstallKey.end()).c_str(),
                        KEY_WOW64_64KEY, 0);
    }

    Outcome runSetup(const std::wstring& options) {
        stage();
        // /deltempFolder is added to every run, as the stub would add it, so Setup.exe is expected
        // to remove work_ itself.
        return run((work_ / L"Setup.exe").wstring(), options + L" /deltempFolder");
    }

    OwnDesktop desktop_;
    fs::path work_;
};

TEST_F(SetupTest, SilentInstallWithShortcutsEntryAndLaunchThenTheWorkFolderGoes) {
    const Outcome r = runSetup(L"/si /dir=C:\\Apps\\Imagotwin /st /de /la");
    ASSERT_EQ(r.exitCode, 0u) << r.errors;

    for (const wchar_t* f : {L"imagotwin.exe", L"Uninstaller.exe", L"version.ini", L"licenses\\zlib.txt", L"install.log"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(kFolder) / f)) << fs::path(f).string();
    // Setup.exe and temp.zip lie in the work folder but must not be copied into the installation.
    EXPECT_FALSE(fs::exists(fs::path(kFolder) / L"Setup.exe"));
    EXPECT_FALSE(fs::exists(fs::path(kFolder) / L"temp.zip"));
    const fs::path startMenuLink = fs::path(knownFolder(FOLDERID_Programs)) / L"Imagotwin.lnk";
    const fs::path desktopLink = fs::path(knownFolder(FOLDERID_Desktop)) / L"Imagotwin.lnk";
    EXPECT_TRUE(fs::is_regular_file(startMenuLink));
    EXPECT_TRUE(fs::is_regular_file(desktopLink));

    EXPECT_EQ(uninstallValue(L"DisplayName"), L"Imagotwin");
    EXPECT_EQ(uninstallValue(L"InstallLocation"), kFolder);
    EXPECT_EQ(uninstallValue(L"UninstallString"), L"\"" + kFolder + L"\\Uninstaller.exe\"");
    // The uninstall entry's version has to match both the Version= line of version.ini and the
    // build's version text.
    const std::string ini = readAll(fromUtf8(VERSION_INI));
    EXPECT_NE(ini.find("Version=" + std::string(IMAGOTWIN_VERSION_TEXT)), std::string::npos);
    EXPECT_EQ(uninstallValue(L"DisplayVersion"), fromUtf8(IMAGOTWIN_VERSION_TEXT));

    const auto log = parseInstallLog(readAll(fs::path(kFolder) / L"install.log"));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->shortcuts.size(), 2u);

    // /la: the installed program itself runs, from the installation folder.
    const fs::path started = fs::path(kFolder) / L"started.txt";
    ASSERT_TRUE(waitFor([&] { return fs::exists(started); }, 20));
    EXPECT_EQ(fromUtf8(readAll(started).c_str()), kFolder + L"\\imagotwin.exe");

    // The work folder may disappear only after Setup.exe has exited, hence the wait of up to 30
    // seconds.
    EXPECT_TRUE(waitFor([&] { return !fs::exists(work_); }, 30)) << "the stub's work folder is still there";
}

TEST_F(SetupTest, ReinstallKeepsSettingsAndUninstallRemovesOnlyWhatWasInstalled) {
    ASSERT_EQ(runSetup(L"/si /dir=C:\\Apps\\Imagotwin /st /up /lg=lang_fr").exitCode, 0u);
    const std::wstring ini = kFolder + L"\\Settings\\Settings.ini";
    // The first install's options are read back as updateMode 1 and Language 2.
    EXPECT_EQ(GetPrivateProfileIntW(L"app", L"updateMode", -1, ini.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileIntW(L"options", L"Language", -1, ini.c_str()), 2);
    // The user's own choices and files.
    WritePrivateProfileStringW(L"app", L"theme", L"2", ini.c_str());
    std::ofstream(fs::path(kFolder) / L"my notes.txt") << "mine";

    // Again, as an update by hand would: without /up, /lg or shortcuts.
    const Outcome again = runSetup(L"/si /Dir=C:\\Apps\\Imagotwin");
    ASSERT_EQ(again.exitCode, 0u) << again.errors;
    EXPECT_EQ(GetPrivateProfileIntW(L"app", L"theme", -1, ini.c_str()), 2);
    // A reinstall without /up and /lg leaves updateMode and Language as the first install wrote
    // them, and the shortcut from the first install stays.
    EXPECT_EQ(GetPrivateProfileIntW(L"app", L"updateMode", -1, ini.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileIntW(L"options", L"Language", -1, ini.c_str()), 2);
    const fs::path startMenuLink = fs::path(knownFolder(FOLDERID_Programs)) / L"Imagotwin.lnk";
    EXPECT_TRUE(fs::exists(startMenuLink));

    const Outcome removed = run(kFolder + L"\\Uninstaller.exe", L"/si");
    ASSERT_EQ(removed.exitCode, 0u) << removed.errors;
    // The uninstaller's copy in %TEMP% does the removing after it has ended.
    ASSERT_TRUE(waitFor([] { return !fs::exists(fs::path(kFolder) / L"Uninstaller.exe"); }, 30));
    // The uninstall key may also go after the uninstaller has exited, hence another wait.
    EXPECT_TRUE(waitFor([] { return !uninstallValue(L"DisplayName"); }, 10));
    // Only the user's file and the settings remain; install.log, the licenses folder and the
    // program files are gone.
    EXPECT_EQ(listing(kFolder), (std::set<std::wstring>{L"my notes.txt", L"Settings", L"Settings\\Settings.ini"}));
    EXPECT_FALSE(fs::exists(startMenuLink));
}

TEST_F(SetupTest, RefusedFoldersChangeNothing) {
    const fs::path occupied = L"C:\\Apps\\Occupied";
    fs::create_directories(occupied);
    std::ofstream(occupied / L"letter.txt") << "someone's";
    struct Case {
        const wchar_t* options;
        const char* message;  // part of the text on standard error
    } cases[] = {
        {L"/si /dir=C:\\ /st /de", "root of a drive"},
        {L"/si \"/dir=C:\\windows\\Imagotwin\" /st", "belongs to Windows"},
        {L"/si /dir=C:\\Apps\\Occupied /st /de", "already holds other files"},
        {L"/si /dir=Apps\\Imagotwin", "not a full path"},
    };
    // Snapshots are taken once, so each refused run is compared with the same state.
    const auto before = listing(L"C:\\Apps");
    const auto desktopBefore = listing(knownFolder(FOLDERID_Desktop));
    const auto startBefore = listing(knownFolder(FOLDERID_Programs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome r = runSetup(c.options);
        // Exit code 2 marks a refusal, and the reason has to appear in the captured standard
        // error.
        EXPECT_EQ(r.exitCode, 2u);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_EQ(listing(L"C:\\Apps"), before);
        EXPECT_EQ(listing(knownFolder(FOLDERID_Desktop)), desktopBefore);
        EXPECT_EQ(listing(knownFolder(FOLDERID_Programs)), startBefore);
        EXPECT_FALSE(uninstallValue(L"DisplayName"));
        EXPECT_FALSE(fs::exists(L"C:\\install.log"));
    }
    std::error_code ec;
    fs::remove_all(occupied, ec);
}

TEST_F(SetupTest, UninstallWithoutLogRemovesNothing) {
    stage();
    fs::create_directories(L"C:\\Apps\\Elsewhere");
    // The uninstaller is copied into a folder that has no install.log.
    fs::copy_file(work_ / L"Uninstaller.exe", L"C:\\Apps\\Elsewhere\\Uninstaller.exe");
    std::ofstream(L"C:\\Apps\\Elsewhere\\imagotwin.exe") << "not installed by the setup";
    // Exit code 2 and both files still there: without a log nothing is deleted, not even a file
    // named like the program.
    EXPECT_EQ(run(L"C:\\Apps\\Elsewhere\\Uninstaller.exe", L"/si").exitCode, 2u);
    EXPECT_EQ(listing(L"C:\\Apps\\Elsewhere"), (std::set<std::wstring>{L"Uninstaller.exe", L"imagotwin.exe"}));
    std::error_code ec;
    fs::remove_all(L"C:\\Apps\\Elsewhere", ec);
}

// The window, driven from outside as a user would: a refused folder keeps
// it open with the reason in a message box, a good one installs.
TEST_F(SetupTest, WindowRefusesThenInstallsInTheChosenLanguage) {
    stage();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring exe = (work_ / L"Setup.exe").wstring();
    // With no /si the test drives the window that appears; /lg=lang_de shows in the German Cancel
    // text checked below.
    std::wstring line = L"\"" + exe + L"\" /lg=lang_de /deltempFolder";
    // Handles are not inherited here, so no standard error is captured for this run.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND window = nullptr;
    // Shown once its controls exist.
    ASSERT_TRUE(waitFor([&] {
        window = FindWindowW(L"ImagotwinSetup", nullptr);
        return window && IsWindowVisible(window);
    }, 30));
    auto text = [](HWND h) {
        wchar_t buf[1024] = {};
        SendMessageW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf));
        return std::wstring(buf);
    };
    // Ids of the window's folder field, launch box, Install and Cancel buttons.
    HWND folder = GetDlgItem(window, 101), launch = GetDlgItem(window, 107), install = GetDlgItem(window, 108);
    EXPECT_EQ(text(GetDlgItem(window, 109)), L"Abbrechen");
    // The folder field starts as Imagotwin under Program Files.
    EXPECT_EQ(text(folder), knownFolder(FOLDERID_ProgramFiles) + L"\\Imagotwin");

    auto pressInstallAndAnswer = [&]() {
        // Posted rather than sent, because the click leads to a modal message box and SendMessageW
        // would not return until that box closed.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(108, BN_CLICKED), reinterpret_cast<LPARAM>(install));
        HWND box = nullptr;
        // #32770 is the window class of dialog boxes, so the message box is found by that class
        // and its Imagotwin caption.
        EXPECT_TRUE(waitFor([&] { return (box = FindWindowW(L"#32770", L"Imagotwin")) != nullptr; }, 30));
        if (!box) return std::wstring();
        const std::wstring said = text(GetDlgItem(box, 0xFFFF));
        // IDOK closes the box, and the wait until it is gone lets the next step start from a
        // window without a box.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        waitFor([&] { return !IsWindow(box); }, 10);
        return said;
    };
    SendMessageW(folder, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\"));
    EXPECT_NE(pressInstallAndAnswer().find(L"root of a drive"), std::wstring::npos);
    // The window is still open after the refusal, so the same process goes on to install.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(fs::exists(L"C:\\install.log"));

    SendMessageW(folder, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kFolder.c_str()));
    // With the launch box unchecked, started.txt must not appear after the install.
    SendMessageW(launch, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_NE(pressInstallAndAnswer().find(L"has been installed"), std::wstring::npos);
    // Setup ends by itself once the success box has been answered.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(fs::is_regular_file(fs::path(kFolder) / L"imagotwin.exe"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(knownFolder(FOLDERID_Programs)) / L"Imagotwin.lnk"));
    EXPECT_FALSE(fs::exists(fs::path(kFolder) / L"started.txt"));
    const std::wstring ini = kFolder + L"\\Settings\\Settings.ini";
    // The language chosen for the window is also written to the new settings file, read back here
    // as 0.
    EXPECT_EQ(GetPrivateProfileIntW(L"options", L"Language", -1, ini.c_str()), 0);
}

}  // namespace
