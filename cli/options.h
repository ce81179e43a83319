// The command line of imagotwin-cli: every field of a search request as an
// option, plus what to do with the result. Parsing is a pure function so that
// every usage error can be tested without running a search.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/search_types.h"

namespace imagotwin::cli {

enum class FileAction { None, MoveTo, Recycle };

struct CliOptions {
    SearchRequest request;          // folders, filters, method, threshold, cache
    bool useDefaultCache = true;    // fill request.cachePath with the default path
    std::optional<std::filesystem::path> jsonPath;
    std::optional<std::filesystem::path> csvPath;
    bool autoSelect = false;
    bool listSelected = false;      // print the ticked paths instead of the groups
    bool print0 = false;            // end each listed path with NUL instead of a line end
    FileAction action = FileAction::None;
    std::filesystem::path moveTo;
    bool yes = false;               // act without a further question
    bool quiet = false;             // no progress, no summary, no groups
    bool timings = false;           // phase times on standard error at the end
    int32_t threads = 0;            // analysis and comparison threads; 0 = one per hardware thread
};

struct ParseOutcome {
    CliOptions options;
    bool showHelp = false;
    bool showVersion = false;
    std::string error;              // one line, empty when the command line is usable
};

// `args` are the arguments after the program name, as the system passed them
// (UTF-16 on Windows): folder arguments are kept exactly as typed.
ParseOutcome parseCommandLine(const std::vector<std::filesystem::path>& args);

std::string helpText();

}  // namespace imagotwin::cli
