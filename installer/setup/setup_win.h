// Windows operations shared by Setup.exe and Uninstaller.exe: folders of the
// system, files, shortcuts, the uninstall entry and the helper process that
// removes a folder after the process holding it has ended.
//
//   setup::createShortcut(startMenu + L"\\Imagotwin.lnk", folder + L"\\imagotwin.exe", folder);
//   setup::startRemovalHelper(uninstallerCopySource, {L"/removeSetupFolder=" + workFolder});
//
// Paths are handed to child processes as quoted arguments of our own
// programs, never to a command interpreter.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/setup/install_folder.h"
#include "installer/setup/install_log.h"

namespace imagotwin::setup {

inline std::wstring wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string u16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

// The running executable's path and folder.
std::wstring modulePath();
std::wstring moduleFolder();

// A known folder (FOLDERID_...), empty when the system has none.
std::wstring knownFolder(const KNOWNFOLDERID& id);

// The temporary folder without its trailing separator.
std::wstring tempFolder();

// The folders an installation must not go to (install_folder.h).
SystemFolders systemFolders();

// What lies at `folder`: missing, a file, an empty folder, an earlier
// installation (an install log or the program inside) or something else.
FolderOnDisk inspectFolder(const std::wstring& folder);

// Every file below `folder`, relative, "\" separated, in a stable order.
std::vector<std::u16string> listFiles(const std::wstring& folder);

std::optional<std::string> readFile(const std::wstring& path);
// Written under another name and renamed, so a reader never sees half a file.
bool writeFileAtomically(const std::wstring& path, const std::string& bytes);

std::optional<InstallLog> readInstallLog(const std::wstring& installFolder);

// The system's text for an error code, without the trailing line break.
std::wstring errorText(DWORD code);

// A shell link to `target` with `workingFolder` and the target's first icon.
bool createShortcut(const std::wstring& linkPath, const std::wstring& target, const std::wstring& workingFolder);

// The Start menu's programs folder and the desktop, of this user or of all users.
std::wstring startMenuFolder(bool allUsers);
std::wstring desktopFolder(bool allUsers);

// Starts a copy of `helperSource` placed in the temporary folder (so that it
// can remove the folder it came from) with `arguments` and a handle to this
// process, which it waits for (/waitHandle=). Returns false when the copy or
// the start fails.
bool startRemovalHelper(const std::wstring& helperSource, const std::vector<std::wstring>& arguments);

// Waits up to a minute for the process behind an inherited handle to end.
void waitForHandle(unsigned long long handleValue);

// Asks Windows to delete the running executable at the next restart (the
// helper copies in the temporary folder cannot delete themselves).
void deleteSelfAtRestart();

// Removes `folder` with everything in it, retrying for a few seconds while
// files are still in use. True when it is gone.
bool removeTree(const std::wstring& folder);

}  // namespace imagotwin::setup
