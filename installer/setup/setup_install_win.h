// The installation itself, the same for the silent run and the window:
// checks the folder, copies the program files, writes the settings the
// options ask for, creates the shortcuts and the uninstall entry, and
// records everything in the install log.
//
//   setup::InstallChoice c;
//   c.folder = L"C:\\Apps\\Imagotwin";
//   c.startMenu = true;
//   setup::InstallResult r = setup::installImagotwin(setup::moduleFolder(), c);
//   if (r.exitCode != 0) report(r.message);
#pragma once

#include <optional>
#include <string>

namespace imagotwin::setup {

struct InstallChoice {
    std::wstring folder;
    bool startMenu = false;
    bool desktop = false;
    bool launch = false;
    bool checkUpdates = false;
    bool allUsers = false;
    bool restorePoint = false;
    std::optional<int> language;  // written to the settings file when given
};

enum ExitCode : int {
    kInstalled = 0,
    kCancelled = 1,
    kRefused = 2,  // the folder or the package cannot be used; nothing was changed
    kFailed = 3,   // writing failed part way; the install log names what was written
};

struct InstallResult {
    int exitCode = kInstalled;
    std::wstring message;  // why it was refused or failed; a warning after success
};

// %ProgramFiles%\Imagotwin.
std::wstring defaultInstallFolder();

// The version in the payload's version.ini, or "0.0.0.0".
std::wstring payloadVersion(const std::wstring& payloadFolder);

InstallResult installImagotwin(const std::wstring& payloadFolder, const InstallChoice& choice);

// Starts the installed program. Setup runs elevated; the program is started
// as the user the desktop's shell runs as, and directly when that is not
// possible.
bool launchProgram(const std::wstring& program, const std::wstring& folder);

}  // namespace imagotwin::setup
