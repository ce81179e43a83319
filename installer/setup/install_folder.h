// Which folders the setup program may install into, and which folder it may
// remove as the installer stub's work folder. Plain functions on path texts
// and on what the caller found on disk, so the rules are tested natively.
//
//   std::u16string folder = setup::normalizeFolder(u"C:/Apps//Imagotwin\\");  // C:\Apps\Imagotwin
//   if (auto why = setup::refuseFolderName(folder, systemFolders)) show(*why);
//   else if (auto why = setup::refuseFolderContents(folder, stateOnDisk)) show(*why);
//
// Comparisons of paths ignore ASCII letter case, as Windows does for the
// names that matter here (drive letters and the system's own folders).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imagotwin::setup {

// "/" becomes "\", repeated separators collapse (except the two that open a
// UNC path), and a trailing separator goes unless it ends a drive root ("C:\").
std::u16string normalizeFolder(std::u16string_view path);

// True when `path` equals `folder` or lies below it (both normalised).
bool isSameOrBelow(std::u16string_view path, std::u16string_view folder);

// The folders of the system the setup must not install into. `exact` ones
// are refused themselves but may hold an installation (Program Files, the
// user's profile, ...); `trees` are refused with everything below them (the
// Windows folder).
struct SystemFolders {
    std::vector<std::u16string> exact;
    std::vector<std::u16string> trees;
};

// Why a /Dir= value cannot be used, from its text alone: not a full path
// (a drive letter and "\" or a UNC share), characters Windows does not allow
// in names, a "." or ".." component, a drive root or share root, or a system
// folder. Nothing when the name is acceptable. Expects a normalised folder.
std::optional<std::u16string> refuseFolderName(std::u16string_view folder,
                                               const SystemFolders& system);

// What the setup program found at the chosen folder.
struct FolderOnDisk {
    bool exists = false;
    bool isDirectory = false;
    bool empty = true;                 // no entries at all
    bool earlierInstallation = false;  // holds an install log or the program
};

// Why the folder cannot be used as it is on disk: a file of that name, or a
// folder with contents that is not an earlier installation. Nothing when the
// folder is missing, empty or an earlier installation.
std::optional<std::u16string> refuseFolderContents(std::u16string_view folder, const FolderOnDisk& disk);

// True when `folder` looks like a work folder the installer stub made: a
// folder directly inside the temporary folder whose name is 32 hexadecimal
// digits. Only such a folder is removed for /deltempFolder, whatever folder
// Setup.exe was started from.
bool isStubWorkFolder(std::u16string_view folder, std::u16string_view tempFolder);

}  // namespace imagotwin::setup
