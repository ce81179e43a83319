#include "cli/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cache/feature_cache.h"
#include "cli/listing.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/path_text.h"
#include "engine/pipeline.h"
#include "results/export.h"
#include "results/file_ops.h"
#include "results/view_state.h"

#ifndef IMAGOTWIN_VERSION
#define IMAGOTWIN_VERSION "0.0.0"
#endif

namespace imagotwin::cli {

namespace fs = std::filesystem;

namespace {

const char* const kProgram = "imagotwin-cli: ";

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void printSummary(std::ostream& out, const SearchRequest& request, const SearchResult& r) {
    out << listedAlgorithm(request, r) << ", threshold " << formatPercent(r.threshold) << "%\n";
    out << plural(r.filesFound, "file", "files") << " found: " << r.files.size() << " compared, "
        << r.unreadable << " unreadable, " << r.singleColourSkipped << " single-colour skipped, "
        << r.fromCache << " from cache\n";
    uint64_t inGroups = 0;
    for (const auto& g : r.groups) inGroups += g.size();
    if (r.groups.empty())
        out << "No duplicates found.\n";
    else
        out << plural(r.groups.size(), "group", "groups") << " with "
            << plural(inGroups, "file", "files") << "\n";
}

void printGroups(std::ostream& out, const SearchResult& r, const ResultViewState& state,
                 bool marks) {
    for (size_t g = 0; g < r.groups.size(); ++g) {
        out << "\nGroup " << g + 1 << " (" << plural(r.groups[g].size(), "file", "files") << ")\n";
        for (size_t k = 0; k < r.groups[g].size(); ++k) {
            const GroupMember& m = r.groups[g][k];
            if (m.index >= r.files.size()) continue;
            const ResultFile& f = r.files[m.index];
            char line[128];
            const std::string similarity = k == 0 ? "reference" : formatPercent(m.similarity) + "%";
            const std::string dims = std::to_string(f.width) + "x" + std::to_string(f.height);
            std::snprintf(line, sizeof line, "%s%9s  %12llu B  %11s  ",
                          marks ? (state.isTicked(m.index) ? "  [x] " : "  [ ] ") : "  ",
                          similarity.c_str(), static_cast<unsigned long long>(f.size), dims.c_str());
            out << line << escapeControls(pathReadableUtf8(f.path)) << "\n";
        }
    }
}

void printTimings(std::ostream& err, const ProgressMonitor& p, const SearchResult& r) {
    char line[256];
    const double total = p.secondsTotal();
    if (!p.sawAnalysis()) {
        std::snprintf(line, sizeof line, "Timings: total %.3f s\n", total);
        err << line;
        return;
    }
    const double first = p.secondsToFirstAnalysis();
    const double last = p.secondsToLastAnalysis();
    const double analysed = double(r.filesFound);
    std::snprintf(line, sizeof line,
                  "Timings: analysis %.3f s (%.1f files/s), comparison and grouping %.3f s, "
                  "total %.3f s (%.1f files/s)\n",
                  last, last > 0 ? analysed / last : 0.0, total - last, total,
                  total > 0 ? analysed / total : 0.0);
    err << line;
    std::snprintf(line, sizeof line, "         first file analysed after %.3f s (discovery, cache load)\n",
                  first);
    err << line;
}

// The path as a script must get it to act on the right file: the native bytes
// on Linux, UTF-8 on Windows.
std::string scriptPath(const fs::path& p) {
#ifdef _WIN32
    return pathReadableUtf8(p);
#else
    return p.native();
#endif
}

// --list-selected: one path a line, or each ended by NUL with --print0. A
// path holding a line break cannot be told apart in lines: it is left out
// and named (escaped) on standard error instead of misleading the reader.
bool listSelected(CliEnvironment& env, const SearchResult& result, const std::vector<size_t>& targets,
                  bool print0) {
    bool complete = true;
    for (size_t i : targets) {
        const std::string p = scriptPath(result.files[i].path);
        if (print0) {
            env.out << p << '\0';
        } else if (p.find_first_of("\n\r") != std::string::npos) {
            env.err << kProgram << "left out of the list, its name holds a line break (use --print0): "
                    << escapeControls(pathReadableUtf8(result.files[i].path)) << "\n";
            complete = false;
        } else {
            env.out << p << "\n";
        }
    }
    return complete;
}

int runCliChecked(const std::vector<fs::path>& args, CliEnvironment& env);

// Flushes standard output and keeps the reason of the first failure. A write
// may fail before the flush (a listing larger than the buffer); errno is
// cleared before each part of the output, so what it holds then is that
// write's reason.
void flushOutput(CliEnvironment& env) {
    if (env.out) env.out.flush();
    if (!env.out && env.outError == 0) env.outError = errno;
}

}  // namespace

int runCli(const std::vector<fs::path>& args, CliEnvironment& env) {
    int status = runCliChecked(args, env);
    // A listing lost on a full disk or a closed pipe must not pass for success.
    if (env.out) errno = 0;
    flushOutput(env);
    if (!env.out) {
        env.err << kProgram << "cannot write to standard output";
        if (env.outError != 0) env.err << ": " << std::strerror(env.outError);
        env.err << "\n";
        if (status == kExitOk) status = kExitIncomplete;
    }
    return status;
}

namespace {

// --help, --version and a command line that cannot run: their exit status;
// nullopt when a search is to run.
std::optional<int> answerWithoutSearch(const ParseOutcome& parsed, CliEnvironment& env) {
    if (!parsed.error.empty()) {
        env.err << kProgram << parsed.error << "\n";
        return kExitUsage;
    }
    errno = 0;
    if (parsed.showHelp) {
        env.out << helpText();
        return kExitOk;
    }
    if (parsed.showVersion) {
        env.out << "imagotwin-cli " << IMAGOTWIN_VERSION << "\n";
        return kExitOk;
    }
    return std::nullopt;
}

// Checks the folders and the cache file before the search. A missing --move-to
// folder ends the run (its exit status); a cache file that must not be
// replaced is dropped from the request and sets cacheRefused.
std::optional<int> prepareSearch(CliOptions& o, CliEnvironment& env, bool& cacheRefused) {
    std::error_code ec;
    if (o.action == FileAction::MoveTo && !fs::is_directory(o.moveTo, ec)) {
        env.err << kProgram << "--move-to: no such folder: " << pathReadableUtf8(o.moveTo) << "\n";
        return kExitUsage;
    }
    for (const fs::path& folder : o.request.folders)
        if (!fs::is_directory(folder, ec))
            env.err << kProgram << "warning: not a folder, nothing found there: " << pathReadableUtf8(folder)
                    << "\n";
    if (o.useDefaultCache) o.request.cachePath = defaultCachePath();
    if (!o.request.cachePath.empty()) {
        std::string why;
        if (!cacheFileReplaceable(o.request.cachePath, why)) {
            env.err << kProgram << "cache file " << pathReadableUtf8(o.request.cachePath) << " " << why
                    << "; it is left untouched and this search runs without a cache\n";
            o.request.cachePath.clear();
            cacheRefused = true;
        }
    }
    return std::nullopt;
}

// The search, with the progress line on standard error and, for --timings,
// the phase times of a search that ran to its end.
SearchResult searchWithProgress(const CliOptions& o, CliEnvironment& env) {
    static const std::atomic<bool> neverCancelled{false};
    ProgressMonitor progress(env.err, env.stderrIsTerminal && !o.quiet);
    const ProgressSink sink = [&progress](const char* key, uint64_t done, uint64_t total) {
        progress.report(key, done, total);
    };
    const std::atomic<bool>& cancel = env.cancel ? *env.cancel : neverCancelled;
    SearchResult result = o.threads > 0 ? runSearch(o.request, sink, cancel, unsigned(o.threads))
                                        : runSearch(o.request, sink, cancel);
    progress.stop();
    if (o.timings && result.error.empty() && !result.cancelled) printTimings(env.err, progress, result);
    return result;
}

// A search that did not run or was cancelled: its exit status after saying so.
std::optional<int> unfinishedSearch(const SearchResult& result, CliEnvironment& env) {
    if (!result.error.empty()) {
        env.err << kProgram << result.error << "\n";
        return kExitUsage;
    }
    if (result.cancelled) {
        env.err << kProgram << "search cancelled after " << plural(result.filesFound, "file", "files")
                << " were found; nothing was exported or changed\n";
        return kExitCancelled;
    }
    return std::nullopt;
}

// Standard output: the ticked paths for --list-selected, else the summary and
// the groups unless --quiet. false when a path had to be left out of the list.
bool printResult(CliEnvironment& env, const CliOptions& o, const SearchResult& result,
                 const ResultViewState& state, const DisplayRows& rows) {
    bool complete = true;
    errno = 0;
    if (o.listSelected) {
        complete = listSelected(env, result, actionTargets(rows.files, state), o.print0);
    } else if (!o.quiet) {
        printSummary(env.out, o.request, result);
        printGroups(env.out, result, state, o.autoSelect);
    }
    flushOutput(env);
    return complete;
}

// The JSON and CSV exports; false when one of them failed (named on err).
bool writeExports(CliEnvironment& env, const CliOptions& o, const SearchResult& result,
                  const ResultViewState& state) {
    bool ok = true;
    const ExportSnapshot snapshot = makeExportSnapshot(result, state);
    const std::pair<const std::optional<fs::path>*, bool> exports[] = {{&o.jsonPath, true},
                                                                       {&o.csvPath, false}};
    for (const auto& [target, json] : exports) {
        if (!*target) continue;
        std::string error;
        const bool written = json ? WriteJsonExport(**target, snapshot, error)
                                  : WriteCsvExport(**target, snapshot, error);
        if (!written) {
            env.err << kProgram << pathReadableUtf8(**target) << ": " << error << "\n";
            ok = false;
        }
    }
    return ok;
}

// --move-to or --recycle on the ticked files. Returns status, or
// kExitIncomplete when the action was refused or a file failed.
int actOnTicked(CliEnvironment& env, const CliOptions& o, const SearchResult& result,
                ResultViewState& state, const DisplayRows& rows, int status) {
    const std::vector<size_t> targets = actionTargets(rows.files, state);
    if (const auto g = firstGroupWithAllTicked(result, state)) {
        env.err << kProgram << "every copy in group " << *g + 1 << " is ticked; nothing was changed\n";
        return kExitIncomplete;
    }
    if (targets.empty()) {
        if (!o.quiet) env.out << "No file is ticked; nothing was changed.\n";
        return status;
    }
    ActionReport report;
    if (o.action == FileAction::MoveTo) {
        report = runFileAction(result, state, targets,
                               [&](const fs::path& p) { return moveFileToFolder(p, o.moveTo); });
    } else {
        report = runFileAction(result, state, targets, [](const fs::path& p) { return recycleFile(p); });
    }
    if (!o.quiet) {
        env.out << plural(report.succeeded, "file", "files")
                << (o.action == FileAction::MoveTo ? " moved to " + pathReadableUtf8(o.moveTo)
                                                   : std::string(" moved to the trash"))
                << ".\n";
        if (report.skipped > 0)
            env.out << plural(report.skipped, "file", "files") << " already in " << pathReadableUtf8(o.moveTo)
                    << ", left alone.\n";
    }
    if (report.failed > 0) {
        env.err << report.succeeded << " succeeded, " << report.failed << " failed:" << report.failureLines
                << "\n";
        return kExitIncomplete;
    }
    return status;
}

// parse -> prepare -> search -> print -> export -> act.
int runCliChecked(const std::vector<fs::path>& args, CliEnvironment& env) {
    ParseOutcome parsed = parseCommandLine(args);
    if (const auto status = answerWithoutSearch(parsed, env)) return *status;
    CliOptions& o = parsed.options;
    bool cacheRefused = false;
    if (const auto status = prepareSearch(o, env, cacheRefused)) return *status;
    const SearchResult result = searchWithProgress(o, env);
    if (const auto status = unfinishedSearch(result, env)) return *status;

    ResultViewState state(result.files.size());
    if (o.autoSelect) autoSelect(result, state);
    const DisplayRows rows = storedOrderRows(result, state);

    int status = cacheRefused ? kExitIncomplete : kExitOk;
    if (!printResult(env, o, result, state, rows)) status = kExitIncomplete;
    // The exports record what the search found, before any file is touched.
    if (!writeExports(env, o, result, state)) status = kExitIncomplete;
    if (o.action != FileAction::None) status = actOnTicked(env, o, result, state, rows, status);
    return status;
}

}  // namespace

}  // namespace imagotwin::cli
