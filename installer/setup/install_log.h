// The install log: what Setup.exe put on the machine, written beside
// Uninstaller.exe as "install.log", and what the uninstaller removes from it.
// The uninstaller removes only what the log names, so files a user added to
// the installation folder survive.
//
//   setup::InstallLog log;
//   log.version = u"1.0.0.0";
//   log.files = {u"imagotwin.exe", u"licenses\\zlib.txt"};
//   log.folders = {u"licenses"};
//   std::string bytes = setup::formatInstallLog(log);   // UTF-8, CR LF
//   auto back = setup::parseInstallLog(bytes);          // == log
//
// The file is UTF-8 text without byte-order mark, one "key=value" per line,
// CR LF line ends, opened by the line kInstallLogHeader:
//   version=<version installed>
//   file=<path relative to the installation folder>
//   folder=<folder relative to the installation folder, created by the setup>
//   shortcut=<full path of a shortcut the setup created>
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imagotwin::setup {

inline constexpr std::string_view kInstallLogHeader = "Imagotwin install log 1";
inline constexpr std::u16string_view kInstallLogName = u"install.log";
inline constexpr std::u16string_view kProgramName = u"imagotwin.exe";
inline constexpr std::u16string_view kUninstallerName = u"Uninstaller.exe";
inline constexpr std::u16string_view kSetupName = u"Setup.exe";
inline constexpr std::u16string_view kShortcutName = u"Imagotwin.lnk";
// The settings file (relative), kept unless the user asks otherwise.
inline constexpr std::u16string_view kSettingsFile = u"Settings\\Settings.ini";
inline constexpr std::u16string_view kSettingsFolder = u"Settings";

struct InstallLog {
    std::u16string version;
    std::vector<std::u16string> files;
    std::vector<std::u16string> folders;
    std::vector<std::u16string> shortcuts;
    bool operator==(const InstallLog&) const = default;
};

std::string formatInstallLog(const InstallLog& log);

// Nothing when the text does not open with the header. Unknown keys are
// skipped, so a later version may add some; a bare LF also ends a line.
std::optional<InstallLog> parseInstallLog(std::string_view text);

// The log of an installation over an earlier one: the new log with the
// earlier files, folders and shortcuts it does not name added after its own,
// so the uninstaller still removes what an earlier version put there.
InstallLog mergeInstallLogs(const InstallLog& earlier, const InstallLog& current);

// What the uninstaller removes. Relative paths are below the installation
// folder; entries a log could use to reach outside it are dropped: a relative
// path that is empty, rooted, has a drive or a "." or ".." component, and a
// shortcut that is not a full path or not named kShortcutName.
struct Removal {
    std::vector<std::u16string> files;      // relative, the uninstaller and the log last
    std::vector<std::u16string> folders;    // relative, deepest first; removed only when empty
    std::vector<std::u16string> shortcuts;  // full paths
};

Removal planRemoval(const InstallLog& log, bool keepSettings);

// True when a relative path from a log stays inside the installation folder.
bool isSafeRelativePath(std::u16string_view path);

// Estimated size for the uninstall entry, in KiB rounded up.
unsigned long estimatedSizeKiB(unsigned long long bytes);

}  // namespace imagotwin::setup
