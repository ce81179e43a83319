/*
 * Checks parseCommandLine in three ways: each option must land in its field of CliOptions or its
 * SearchRequest, each bad or conflicting command line must give one exact error line, and --help
 * must need no folder. The parse helper builds its paths from UTF-8 text, so every case reads the
 * same on each platform. The cases are tables: a check function with a label for the valid command
 * lines, and an expected message for the errors.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <functional>

namespace imagotwin::cli {
namespace {

namespace fs = std::filesystem;

ParseOutcome parse(std::vector<std::string> args) {
    std::vector<fs::path> paths;
    // Going through std::u8string makes fs::path read the bytes as UTF-8 and not in the native
    // narrow encoding, which on Windows would be the active code page.
    for (const std::string& a : args) paths.push_back(fs::path(std::u8string(a.begin(), a.end())));
    return parseCommandLine(paths);
}

TEST(CommandLine, EveryRequestFieldHasAnOption) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const CliOptions&)> check;
        const char* what;
    };
    const Case cases[] = {
        {{"pics"},
         [](const CliOptions& o) {
             const SearchRequest& r = o.request;
             // The threshold is below zero when none was given, so the chosen method's own
             // threshold applies, as the case label says.
             return r.folders == std::vector<fs::path>{"pics"} && r.algo == "hash" && r.threshold < 0 &&
                    r.hashSize == 16 && r.variants == 1 && !r.recursive && o.useDefaultCache &&
                    o.action == FileAction::None;
         },
         "defaults: dHash, the method's threshold, the default cache"},
        {{"-r", "a", "--recursive", "b/"},
         [](const CliOptions& o) {
             return o.request.recursive && o.request.folders == std::vector<fs::path>{"a", "b/"};
         },
         "folders kept as typed, in order"},
        {{"--ignore", "a/old", "--ignore=a/tmp", "a"},
         [](const CliOptions& o) { return o.request.ignore == std::vector<fs::path>{"a/old", "a/tmp"}; },
         "repeatable ignore, both spellings"},
        {{"--method", "phash", "--threshold", "85.5", "--hash-size", "8", "x"},
         [](const CliOptions& o) {
             return o.request.algo == "phash" && o.request.threshold == 85.5f && o.request.hashSize == 8;
         },
         "method, threshold, hash size"},
        {{"--threshold=0", "x"}, [](const CliOptions& o) { return o.request.threshold == 0.0f; },
         "threshold 0 stays 0"},
        {{"--exact", "x"}, [](const CliOptions& o) { return o.request.algo == "exact"; }, "exact mode"},
        {{"--threads", "3", "x"}, [](const CliOptions& o) { return o.threads == 3; }, "thread count"},
        {{"--rotations", "x"}, [](const CliOptions& o) { return o.request.variants == 4; }, "rotations"},
        {{"--mirror", "--rotations", "x"}, [](const CliOptions& o) { return o.request.variants == 8; },
         "mirror wins over rotations"},
        {{"--same-name", "--same-ext", "--same-dims", "--same-ori", "--same-asp", "--include-flat", "x"},
         [](const CliOptions& o) {
             const SearchRequest& r = o.request;
             return r.sameName && r.sameExt && r.sameDims && r.sameOri && r.sameAsp && r.includeFlat;
         },
         "the five filters and single-colour images"},
        {{"--cache", "my.cache", "x"},
         [](const CliOptions& o) { return o.request.cachePath == "my.cache" && !o.useDefaultCache; },
         "own cache file"},
        {{"--no-cache", "x"},
         [](const CliOptions& o) { return o.request.cachePath.empty() && !o.useDefaultCache; }, "no cache"},
        {{"--json", "r.json", "--csv", "r.csv", "--auto-select", "--list-selected", "-q", "x"},
         [](const CliOptions& o) {
             return o.jsonPath == fs::path("r.json") && o.csvPath == fs::path("r.csv") && o.autoSelect &&
                    o.listSelected && o.quiet;
         },
         "exports and selection"},
        {{"--auto-select", "--list-selected", "--print0", "x"},
         [](const CliOptions& o) { return o.listSelected && o.print0; },
         "NUL-separated list"},
        {{"--auto-select", "--move-to", "dupes", "--yes", "x"},
         [](const CliOptions& o) { return o.action == FileAction::MoveTo && o.moveTo == "dupes" && o.yes; },
         "move"},
        {{"--auto-select", "--recycle", "--yes", "--", "-odd-folder"},
         [](const CliOptions& o) {
             // "--" ends the options, so "-odd-folder" is taken as a folder and not as an unknown
             // option.
             return o.action == FileAction::Recycle &&
                    o.request.folders == std::vector<fs::path>{"-odd-folder"};
         },
         "recycle; -- ends the options"},
        {{"Bilder/Gr\xC3\xB6\xC3\x9F" "e"},
         [](const CliOptions& o) { return o.request.folders[0] == fs::path(u8"Bilder/Größe"); },
         "non-ASCII folder"},
    };
    for (const Case& c : cases) {
        const ParseOutcome p = parse(c.args);
        // ASSERT stops at a parse error, so the check never runs on options from a failed parse.
        ASSERT_EQ(p.error, "") << c.what;
        EXPECT_TRUE(c.check(p.options)) << c.what;
    }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrongInOneLine) {
    // The options --recursive=yes and -r=yes count as unknown because flags take no value, and the
    // short form is reported whole. Numbers must fit their range: nan, a trailing %, and 16.0
    // where a whole number is wanted are all refused. Options that depend on others name the
    // option to add.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "no folder given: name at least one folder to search (see --help)"},
        {{"-r"}, "no folder given: name at least one folder to search (see --help)"},
        {{"--frobnicate", "x"}, "unknown option --frobnicate (see --help)"},
        {{"--treshold=5", "x"}, "unknown option --treshold (see --help)"},
        {{"--recursive=yes", "x"}, "unknown option --recursive (see --help)"},  // a flag takes no value
        {{"-r=yes", "x"}, "unknown option -r=yes (see --help)"},
        {{"x", "--threshold"}, "--threshold needs a value (see --help)"},
        {{"--threshold", "abc", "x"}, "--threshold wants a number from 0 to 100, not \"abc\""},
        {{"--threshold", "101", "x"}, "--threshold wants a number from 0 to 100, not \"101\""},
        {{"--threshold", "-1", "x"}, "--threshold wants a number from 0 to 100, not \"-1\""},
        {{"--threshold", "nan", "x"}, "--threshold wants a number from 0 to 100, not \"nan\""},
        {{"--threshold", "90%", "x"}, "--threshold wants a number from 0 to 100, not \"90%\""},
        {{"--hash-size", "7", "x"}, "--hash-size wants a whole number from 8 to 64, not \"7\""},
        {{"--hash-size", "16.0", "x"}, "--hash-size wants a whole number from 8 to 64, not \"16.0\""},
        {{"--method=", "x"}, "--method needs a method key, e.g. dhash"},
        {{"--threads", "0", "x"}, "--threads wants a whole number from 1 to 1024, not \"0\""},
        {{"--exact", "--method", "ahash", "x"}, "--exact and --method exclude each other"},
        {{"--cache", "c", "--no-cache", "x"}, "--cache and --no-cache exclude each other"},
        {{"--list-selected", "x"}, "--list-selected prints the files that --auto-select ticks: add --auto-select"},
        {{"--auto-select", "--print0", "x"}, "--print0 ends the paths of --list-selected: add --list-selected"},
        {{"--recycle", "--yes", "x"}, "--recycle acts on the files that --auto-select ticks: add --auto-select"},
        {{"--auto-select", "--move-to", "d", "x"},
         "--move-to changes files: add --yes to confirm (try --list-selected first)"},
        {{"--auto-select", "--recycle", "--move-to", "d", "--yes", "x"},
         "--recycle and --move-to exclude each other"},
    };
    for (const auto& [args, message] : cases) {
        const ParseOutcome p = parse(args);
        // An empty argument list is labelled "(nothing)" so args[0] is never read from an empty
        // vector.
        EXPECT_EQ(p.error, message) << (args.empty() ? "(nothing)" : args[0]);
    }
}

TEST(CommandLine, HelpNeedsNoFolder) {
    const ParseOutcome p = parse({"--help"});
    EXPECT_TRUE(p.showHelp);
    EXPECT_EQ(p.error, "");
    const std::string help = helpText();
    // The help text must mention every option and the exit status section.
    for (const char* option : {"--recursive", "--ignore", "--method", "--exact", "--threshold", "--hash-size",
                               "--rotations", "--mirror", "--same-name", "--same-ext", "--same-dims",
                               "--same-ori", "--same-asp", "--include-flat", "--cache", "--no-cache", "--json",
                               "--csv", "--auto-select", "--list-selected", "--print0", "--move-to", "--recycle", "--yes",
                               "--quiet", "--threads", "Exit status"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace imagotwin::cli
