// The hand-over to a command script: the script waits for the program to
// end, copies the payload over the installation, restarts the program,
// removes the payload folder and deletes itself.
//
//   std::string bytes = handOverScriptBytes({payload, installFolder, exePath, pid});
//   if (StartHandOver({payload, installFolder, exePath, pid}, system, files, prompts)) {
//       writeInstalledVersion(files, serverVersion, paths.versionMarker);
//       ...  // delete the package, end the process
//   }
#pragma once

#include <cstdint>
#include <string>

#include "updater/update_io.h"

namespace imagotwin {

struct HandOverInput {
    std::u16string payloadFolder;
    std::u16string executableFolder;  // the copy target
    std::u16string executablePath;    // started again afterwards
    uint32_t processId = 0;
};

// Every "%" doubled, so that the command interpreter keeps it.
std::u16string doublePercent(std::u16string_view text);

// The 24 lines of the script, each ended by CR LF.
std::u16string handOverScriptText(const HandOverInput& input);
// The same in UTF-8 without a byte-order mark (line 2 switches the console
// to code page 65001 to match).
std::string handOverScriptBytes(const HandOverInput& input);

// "{cmd}" /d /c ""{script}"": /d skips AutoRun commands.
std::u16string handOverCommandLine(const std::u16string& interpreter, const std::u16string& script);

// Writes the script to "<unique temporary name>.cmd" and starts it with the
// system folder's cmd.exe. When the interpreter cannot be started, a box with
// string 148 is shown whatever the run's mode, the script is deleted and the
// result is false.
bool StartHandOver(const HandOverInput& input, UpdateSystem& system, UpdateFiles& files, UpdatePrompts& prompts);

// version.txt: UTF-8 byte-order mark, the version, CR LF.
std::string installedVersionBytes(const std::u16string& version);
// False when the marker cannot be written; that does not stop a hand-over.
bool writeInstalledVersion(UpdateFiles& files, const std::u16string& version, const std::u16string& markerPath);

}  // namespace imagotwin
