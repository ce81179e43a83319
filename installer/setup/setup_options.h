// The command line of Setup.exe and Uninstaller.exe: splitting it the way
// Windows programs do, reading the options, and quoting an argument for a
// child process. Portable, so that every rule is tested natively.
//
//   auto args = setup::splitCommandLine(u"\"C:\\t\\Setup.exe\" /si /dir=\"C:\\My Apps\" /st");
//   setup::SetupOptions o = setup::parseSetupOptions({args.begin() + 1, args.end()});
//   // o.silent, o.startMenu, *o.folder == u"C:\\My Apps"
//
// Option names are matched in any letter case; values keep theirs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"

namespace imagotwin::setup {

// Splits a command line into arguments with the rules of CommandLineToArgvW
// for everything after the program name: blanks and tabs separate, double
// quotes group, 2n backslashes before a quote give n backslashes and the quote
// groups, 2n + 1 give n backslashes and a literal quote, "" inside a quoted
// part is a literal quote. The program name (first argument) ends at the next
// quote when it starts with one, otherwise at the first blank, and takes
// backslashes literally.
std::vector<std::u16string> splitCommandLine(std::u16string_view line);

// One argument quoted so that splitCommandLine (and CommandLineToArgvW) gives
// it back unchanged; arguments without blanks, tabs or quotes stay as they are.
std::u16string quoteArgument(std::u16string_view argument);

// What the options of the installer stub's help text ask of the setup program.
struct SetupOptions {
    bool silent = false;            // /si: no window, the defaults, no questions
    std::optional<std::u16string> folder;  // /Dir=<path>
    bool restorePoint = false;      // /re
    bool startMenu = false;         // /st
    bool desktop = false;           // /de
    bool launch = false;            // /la
    bool checkUpdates = false;      // /up: updateMode 1 in the settings file
    bool allUsers = false;          // /us: common Start menu and desktop
    std::optional<int> language;    // /lg=lang_xx: UI language index
    bool deleteTempFolder = false;  // /deltempFolder: the stub's work folder goes afterwards
    // Options this program does not know, and /lg= or /Dir= values it cannot
    // use, in their original spelling: shown to the user, otherwise ignored.
    std::vector<std::u16string> ignored;
};

// Reads the arguments after the program name.
SetupOptions parseSetupOptions(const std::vector<std::u16string>& args);

// The language index (0 to 36) of a "lang_xx" tag, in any letter case:
// "lang_de" 0, "lang_en" 1, ... "lang_zh-hans" (or "lang_zh") 8,
// "lang_zh-hant" 9; nothing for a tag that names no language of the program.
std::optional<int> languageFromTag(std::u16string_view tag);

// The options of Uninstaller.exe. Besides /si, the uninstaller starts a copy
// of itself outside the installation folder (which it is about to remove)
// with internal options; Setup.exe starts such a copy to remove the stub's
// work folder after it has ended.
struct UninstallOptions {
    bool silent = false;                      // /si
    std::optional<std::u16string> from;       // /from=<installation folder>: the copy's job
    std::optional<bool> keepSettings;         // /keepSettings=0|1, the answer given to the original
    std::optional<std::u16string> removeSetupFolder;  // /removeSetupFolder=<stub work folder>
    std::optional<unsigned long long> waitHandle;     // /waitHandle=<n>: inherited handle of the
                                                      // process to outlive
};

UninstallOptions parseUninstallOptions(const std::vector<std::u16string>& args);

}  // namespace imagotwin::setup
