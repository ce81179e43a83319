/*
 * Parses the program's arguments into a ParseOutcome and builds the help text. parseCommandLine
 * walks the arguments: those not starting with '-', and all after "--", become folders, and each
 * option goes to applyOption. applyOption looks the option up in kOptions and calls its flag or
 * value handler on a shared ParseState. The handlers only record what was said; after the loop,
 * combinationError checks options that depend on each other, and settle turns the recorded flags
 * into the final request and file action. The first handler error ends the parse, and --help or
 * --version skip the final checks.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "cache/feature_cache.h"
#include "common/path_text.h"
#include "methods/method_table.h"
#include "results/export.h"

namespace imagotwin::cli {

namespace fs = std::filesystem;

namespace {

// One help line per row of the method table.
std::string methodLines() {
    // Each key is indented 27 spaces, two deeper than the option descriptions at column 25, so the
    // method list sits under the --method text.
    std::string lines;
    for (const MethodInfo& m : methodTable()) {
        lines += std::string(27, ' ');
        lines += m.key;
        // Pads every key shorter than 12 characters to 13 columns, so its help starts at column
        // 40: "dhash" (5) gets 8 spaces, and 27 + 5 + 8 = 40. A key of 12 or more characters gets
        // one space, so its help starts further right.
        lines += std::string(m.key.size() < 12 ? 13 - m.key.size() : 1, ' ');
        lines += m.help;
        lines += '\n';
    }
    return lines;
}

}  // namespace

// The text has three parts: the method rows are spliced in after --method, and the default cache
// path is added at the end. That path is worked out on each call, so it shows this user's real
// file.
std::string helpText() {
    return R"(Usage: imagotwin-cli [options] FOLDER...

Finds duplicate and visually similar images in the given folders, prints the
groups it found (the reference image of each group first), and can export them
or act on the copies.

Search:
  -r, --recursive        also search the subfolders
  --ignore DIR           leave out this folder and everything below it
                         (repeatable)
  --method KEY           comparison method (default dhash):
)" + methodLines() + R"(  --exact                group byte-identical files (SHA-256) instead
  --threshold N          minimum similarity in percent, 0 to 100 (default: the
                         method's own: 90 for the hashes, 97 mse, 87 mae,
                         70 ssim and mssim, 65 levenshtein and sift)
  --hash-size N          hash grid side for the hash methods, 8 to 64
                         (default 16)
  --rotations            also match copies rotated by 90, 180 or 270 degrees
  --mirror               also match rotated and mirrored copies
  --same-name            only compare files with the same name
  --same-ext             only compare files with the same extension
  --same-dims            only compare images of the same width and height
  --same-ori             only compare images of the same orientation
  --same-asp             only compare images of the same aspect ratio
  --include-flat         also compare single-colour images (skipped otherwise)
  --cache FILE           keep computed features in FILE (default: the user's
                         cache file), so unchanged files are not read again
  --no-cache             neither read nor write a feature cache

Output:
  --json FILE            write the groups as JSON
  --csv FILE             write the groups as CSV (UTF-8 with byte-order mark)
  --auto-select          tick every file of a group except the one with the
                         most pixels (the largest file on a tie); the listing
                         marks ticked files with [x]
  --list-selected        print only the ticked paths, one a line (needs
                         --auto-select)
  --print0               with --list-selected: end each path with a NUL
                         byte instead of a line end, for xargs -0 and the
                         like (names may hold line breaks)
  -q, --quiet            print no progress, summary or groups
  --timings              print the time of each phase on standard error
  --threads N            use N threads (default: one per hardware thread)

Acting on the ticked files (needs --auto-select and --yes):
  --move-to DIR          move them into the existing folder DIR; a name taken
                         there becomes name_2, name_3, ...; a file already
                         in DIR stays where it is
  --recycle              move them to the trash (the recycle bin on Windows)
  --yes                  confirm the action; without it nothing is touched
  No action ever takes every copy of a group.

  -h, --help             show this text
  --version              show the version

A progress line appears on standard error when it is a terminal. Ctrl+C stops
the search; the features computed so far are still saved in the cache.

Exit status: 0 the search ran (with or without groups), 1 cancelled,
2 wrong command line or unknown method, 3 an export, a file action, the
cache file or standard output failed. The cache file is only ever replaced
when it is a cache file; anything else there is left untouched.

Examples:
  imagotwin-cli -r ~/Pictures
  imagotwin-cli -r --mirror --threshold 85 --json dupes.json ~/Pictures
  imagotwin-cli -r --exact --auto-select --list-selected ~/Pictures
  imagotwin-cli -r --auto-select --move-to ~/dupes --yes ~/Pictures
)" + std::string("\nThe default cache file here is ") + pathReadableUtf8(defaultCachePath()) + "\n";
}

namespace {

// The whole string must be a number: "16x" stops before the end and fails, and so do a leading
// '+', whitespace and values beyond int. "7" is rejected by lo = 8. `out` is written only on
// success, so a failed parse leaves the default in place.
bool parseInt(const std::string& s, int lo, int hi, int32_t& out) {
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The first character must be a digit or '.', which rejects signs, whitespace and words before
// from_chars runs. The fixed format refuses exponents such as "1e2". "85.5" gives 85.5; "100.01"
// fails the range check.
bool parsePercent(const std::string& s, float& out) {
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 100)
        return false;
    out = float(v);
    return true;
}

}  // namespace

namespace {

// A parse in progress: the outcome being filled, and what the options said
// that only the final checks and the request's last touches read.
struct ParseState {
    // The outcome returned to the caller; the fields below it are read only by combinationError
    // and settle.
    ParseOutcome po;
    // Set only so that --exact together with --method can be rejected.
    bool methodGiven = false;
    bool exact = false;
    bool cacheGiven = false;
    bool noCache = false;
    // The two actions are kept here rather than in the options so that combinationError can name
    // the one given and reject both together. settle then sets the action.
    bool recycle = false;
    std::optional<fs::path> moveTo;

    CliOptions& options() { return po.options; }
    SearchRequest& request() { return po.options.request; }
};

// An option without a value sets something; one with a value gets it twice:
// raw keeps the native form (paths as the system passed them), text is its
// UTF-8 for numbers and method keys. A value handler returns an error text or "".
using FlagHandler = void (*)(ParseState&);
using ValueHandler = std::string (*)(ParseState&, const fs::path& raw, const std::string& text);

// The helpers below fill exactly one of flag and value; applyOption uses which one is set to
// decide whether the option takes a value.
struct OptionRow {
    std::string_view name;
    FlagHandler flag = nullptr;    // set for an option without a value
    ValueHandler value = nullptr;  // set for an option with one
};

constexpr OptionRow flagOption(std::string_view name, FlagHandler f) { return {name, f, nullptr}; }
constexpr OptionRow valueOption(std::string_view name, ValueHandler v) { return {name, nullptr, v}; }

// The table is searched in order for an exact name. --mirror always sets 8 variants, while
// --rotations only raises the count to at least 4. So "--mirror --rotations" still ends with 8
// rather than dropping back to 4.
const OptionRow kOptions[] = {
    flagOption("-r", [](ParseState& s) { s.request().recursive = true; }),
    flagOption("--recursive", [](ParseState& s) { s.request().recursive = true; }),
    flagOption("--exact", [](ParseState& s) { s.exact = true; }),
    flagOption("--rotations",
               [](ParseState& s) { s.request().variants = std::max<int32_t>(s.request().variants, 4); }),
    flagOption("--mirror", [](ParseState& s) { s.request().variants = 8; }),
    flagOption("--same-name", [](ParseState& s) { s.request().sameName = true; }),
    flagOption("--same-ext", [](ParseState& s) { s.request().sameExt = true; }),
    flagOption("--same-dims", [](ParseState& s) { s.request().sameDims = true; }),
    flagOption("--same-ori", [](ParseState& s) { s.request().sameOri = true; }),
    flagOption("--same-asp", [](ParseState& s) { s.request().sameAsp = true; }),
    flagOption("--include-flat", [](ParseState& s) { s.request().includeFlat = true; }),
    flagOption("--no-cache", [](ParseState& s) { s.noCache = true; }),
    flagOption("--auto-select", [](ParseState& s) { s.options().autoSelect = true; }),
    flagOption("--list-selected", [](ParseState& s) { s.options().listSelected = true; }),
    flagOption("--print0", [](ParseState& s) { s.options().print0 = true; }),
    flagOption("--recycle", [](ParseState& s) { s.recycle = true; }),
    flagOption("--yes", [](ParseState& s) { s.options().yes = true; }),
    flagOption("-q", [](ParseState& s) { s.options().quiet = true; }),
    flagOption("--quiet", [](ParseState& s) { s.options().quiet = true; }),
    flagOption("--timings", [](ParseState& s) { s.options().timings = true; }),
    flagOption("-h", [](ParseState& s) { s.po.showHelp = true; }),
    flagOption("--help", [](ParseState& s) { s.po.showHelp = true; }),
    flagOption("--version", [](ParseState& s) { s.po.showVersion = true; }),

    valueOption("--ignore", [](ParseState& s, const fs::path& raw, const std::string&) {
        // The native path is kept unconverted, and each --ignore adds one more folder.
        s.request().ignore.push_back(raw);
        return std::string();
    }),
    valueOption("--method", [](ParseState& s, const fs::path&, const std::string& t) {
        // This test catches only "--method=" or an empty argument. The key is not checked against
        // the method table here, and a later --method replaces an earlier one.
        if (t.empty()) return std::string("--method needs a method key, e.g. dhash");
        s.request().algo = t;
        s.methodGiven = true;
        return std::string();
    }),
    valueOption("--threshold", [](ParseState& s, const fs::path&, const std::string& t) {
        // On a bad value the threshold keeps its earlier value and the whole parse stops with this
        // text.
        return parsePercent(t, s.request().threshold)
                   ? std::string()
                   : "--threshold wants a number from 0 to 100, not \"" + t + "\"";
    }),
    valueOption("--hash-size", [](ParseState& s, const fs::path&, const std::string& t) {
        return parseInt(t, 8, 64, s.request().hashSize)
                   ? std::string()
                   : "--hash-size wants a whole number from 8 to 64, not \"" + t + "\"";
    }),
    valueOption("--threads", [](ParseState& s, const fs::path&, const std::string& t) {
        // The range starts at 1, so the default 0 (one thread per hardware thread) cannot be asked
        // for explicitly.
        return parseInt(t, 1, 1024, s.options().threads)
                   ? std::string()
                   : "--threads wants a whole number from 1 to 1024, not \"" + t + "\"";
    }),
    valueOption("--cache", [](ParseState& s, const fs::path& raw, const std::string&) {
        // Conflicts with --no-cache are caught only later, in combinationError.
        s.request().cachePath = raw;
        s.cacheGiven = true;
        return std::string();
    }),
    valueOption("--json", [](ParseState& s, const fs::path& raw, const std::string&) {
        s.options().jsonPath = raw;
        return std::string();
    }),
    valueOption("--csv", [](ParseState& s, const fs::path& raw, const std::string&) {
        s.options().csvPath = raw;
        return std::string();
    }),
    valueOption("--move-to", [](ParseState& s, const fs::path& raw, const std::string&) {
        // Kept as given; applyOption cuts an "=" value from the native form, so its bytes are not
        // recoded.
        s.moveTo = raw;
        return std::string();
    }),
};

// Exact match only: there are no abbreviations, so "--recurs" is unknown.
const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (row.name == name) return &row;
    return nullptr;
}

// Applies the option args[i], which starts with '-'; an option with a value
// as the next argument moves i past it. Returns an error text or "".
std::string applyOption(ParseState& s, const std::vector<fs::path>& args, size_t& i,
                        const std::string& text) {
    // Flags match on the whole text first. "--yes=1" is found nowhere here, falls through to the
    // value path and is then reported as the unknown option --yes.
    if (const OptionRow* row = findOption(text); row && row->flag) {
        row->flag(s);
        return {};
    }
    // "--name=value" or "--name value"; the value keeps the native form. A
    // flag given a value is no option at all.
    std::string name = text;
    std::optional<fs::path> raw;
    // Only options starting with "--" are split at the first '='. "--json=a=b.json" gives the name
    // "--json" and the value "a=b.json", while "-x=1" is looked up whole.
    if (const size_t eq = text.find('='); eq != std::string::npos && text.rfind("--", 0) == 0) {
        name = text.substr(0, eq);
        const auto& native = args[i].native();
        // The value comes from the native argument rather than from its UTF-8 text, so paths that
        // do not convert cleanly still reach the handler as the system passed them.
        raw = fs::path(native.substr(native.find(typename fs::path::value_type('=')) + 1));
    }
    const OptionRow* row = findOption(name);
    if (!row || !row->value) return "unknown option " + name + " (see --help)";
    if (!raw) {
        // The next argument is taken as the value even if it starts with '-': "--json -q" writes
        // to a file named "-q". A value option in last place is an error.
        if (i + 1 >= args.size()) return name + " needs a value (see --help)";
        raw = args[++i];
    }
    // The handler gets both forms: the raw path and its UTF-8 text for numbers and keys.
    return row->value(s, *raw, pathReadableUtf8(*raw));
}

// The first rule the options break together, or "".
std::string combinationError(const ParseState& s) {
    // Only the first broken rule is reported, so the order of the checks decides the message.
    // "--recycle --move-to d" without --auto-select reports the exclusion, not the missing
    // --auto-select.
    const CliOptions& o = s.po.options;
    const bool acting = s.recycle || s.moveTo;
    // When both actions are given, the exclusion check below returns first, so this name is used
    // only when a single action is set.
    const std::string action = s.recycle ? "--recycle" : "--move-to";
    // A missing folder is checked first, so it is what the user sees even if other rules are also
    // broken.
    if (o.request.folders.empty()) return "no folder given: name at least one folder to search (see --help)";
    if (s.exact && s.methodGiven) return "--exact and --method exclude each other";
    if (s.cacheGiven && s.noCache) return "--cache and --no-cache exclude each other";
    if (s.recycle && s.moveTo) return "--recycle and --move-to exclude each other";
    if (o.print0 && !o.listSelected) return "--print0 ends the paths of --list-selected: add --list-selected";
    if (o.listSelected && !o.autoSelect)
        return "--list-selected prints the files that --auto-select ticks: add --auto-select";
    if (acting && !o.autoSelect)
        return action + " acts on the files that --auto-select ticks: add --auto-select";
    if (acting && !o.yes) return action + " changes files: add --yes to confirm (try --list-selected first)";
    return {};
}

// Turns what the options said into the request and the action.
void settle(ParseState& s) {
    // Called only after combinationError found nothing, so --exact never meets --method here, and
    // at most one action is set.
    CliOptions& o = s.po.options;
    if (s.exact) o.request.algo = "exact";
    // Clearing the path is how "no cache" reaches the request.
    if (s.noCache) o.request.cachePath.clear();
    // true only when neither --cache nor --no-cache was given; the path is then filled in later
    // rather than here.
    o.useDefaultCache = !s.cacheGiven && !s.noCache;
    if (s.recycle) o.action = FileAction::Recycle;
    if (s.moveTo) {
        o.action = FileAction::MoveTo;
        o.moveTo = *s.moveTo;
    }
}

}  // namespace

ParseOutcome parseCommandLine(const std::vector<fs::path>& args) {
    ParseState s;
    bool onlyFolders = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string text = pathReadableUtf8(args[i]);
        // An empty argument and a lone "-" count as folders, and after "--" even "-r" is one.
        if (onlyFolders || text.empty() || text[0] != '-' || text == "-") {
            s.request().folders.push_back(args[i]);
            continue;
        }
        if (text == "--") {
            onlyFolders = true;
            continue;
        }
        // applyOption may advance i past the value it consumed, so the loop's ++i skips that
        // value.
        if (std::string e = applyOption(s, args, i, text); !e.empty()) {
            s.po.error = e;
            // Returns at the first bad option, so the arguments after it are never read.
            return s.po;
        }
    }
    // Help and version skip the combination checks, so "--help" with no folder works. An option
    // error met earlier in the loop still wins, as in "--help --bogus".
    if (s.po.showHelp || s.po.showVersion) return s.po;
    s.po.error = combinationError(s);
    if (s.po.error.empty()) settle(s);
    return s.po;
}

}  // namespace imagotwin::cli
