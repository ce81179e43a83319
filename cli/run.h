// imagotwin-cli as a function: arguments in, text on two streams, an exit
// status out. main() only supplies the real console, the Ctrl+C flag and the
// arguments; tests call runCli directly.
#pragma once

#include <atomic>
#include <filesystem>
#include <ostream>
#include <vector>

namespace imagotwin::cli {

enum ExitStatus : int {
    kExitOk = 0,          // the search ran, groups or not
    kExitCancelled = 1,   // Ctrl+C; the cache still holds what was computed
    kExitUsage = 2,       // bad command line or unknown method
    kExitIncomplete = 3,  // the search ran, but an export or a file action failed
};

struct CliEnvironment {
    std::ostream& out;
    std::ostream& err;
    bool stderrIsTerminal = false;  // draw the progress line
    const std::atomic<bool>* cancel = nullptr;
    int outError = 0;  // errno of the first failed flush of `out` (0: none seen)
};

// A failed write to `out` (a full disk, a closed pipe) ends in kExitIncomplete
// and a message on `err`, whatever else went well.
int runCli(const std::vector<std::filesystem::path>& args, CliEnvironment& env);

}  // namespace imagotwin::cli
