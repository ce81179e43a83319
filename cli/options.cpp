#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "cache/feature_cache.h"
#include "methods/method_table.h"
#include "common/path_text.h"
#include "results/export.h"

namespace imagotwin::cli {

namespace fs = std::filesystem;

namespace {

// One help line per row of the method table.
std::string methodLines() {
    std::string lines;
    for (const MethodInfo& m : methodTable()) {
        lines += std::string(27, ' ');
        lines += m.key;
        lines += std::string(m.key.size() < 12 ? 13 - m.key.size() : 1, ' ');
        lines += m.help;
        lines += '\n';
    }
    return lines;
}

}  // namespace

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

bool parseInt(const std::string& s, int lo, int hi, int32_t& out) {
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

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

ParseOutcome parseCommandLine(const std::vector<fs::path>& args) {
    ParseOutcome po;
    CliOptions& o = po.options;
    SearchRequest& rq = o.request;
    bool methodGiven = false;
    bool exact = false;
    bool cacheGiven = false;
    bool noCache = false;
    bool recycle = false;
    std::optional<fs::path> moveTo;

    using Flag = std::function<void()>;
    const std::map<std::string, Flag> flags = {
        {"-r", [&] { rq.recursive = true; }},
        {"--recursive", [&] { rq.recursive = true; }},
        {"--exact", [&] { exact = true; }},
        {"--rotations", [&] { rq.variants = std::max<int32_t>(rq.variants, 4); }},
        {"--mirror", [&] { rq.variants = 8; }},
        {"--same-name", [&] { rq.sameName = true; }},
        {"--same-ext", [&] { rq.sameExt = true; }},
        {"--same-dims", [&] { rq.sameDims = true; }},
        {"--same-ori", [&] { rq.sameOri = true; }},
        {"--same-asp", [&] { rq.sameAsp = true; }},
        {"--include-flat", [&] { rq.includeFlat = true; }},
        {"--no-cache", [&] { noCache = true; }},
        {"--auto-select", [&] { o.autoSelect = true; }},
        {"--list-selected", [&] { o.listSelected = true; }},
        {"--print0", [&] { o.print0 = true; }},
        {"--recycle", [&] { recycle = true; }},
        {"--yes", [&] { o.yes = true; }},
        {"-q", [&] { o.quiet = true; }},
        {"--quiet", [&] { o.quiet = true; }},
        {"--timings", [&] { o.timings = true; }},
        {"-h", [&] { po.showHelp = true; }},
        {"--help", [&] { po.showHelp = true; }},
        {"--version", [&] { po.showVersion = true; }},
    };

    // Options with a value; each returns an error text or "".
    using Valued = std::function<std::string(const fs::path& raw, const std::string& text)>;
    const std::map<std::string, Valued> valued = {
        {"--ignore", [&](const fs::path& raw, const std::string&) {
             rq.ignore.push_back(raw);
             return std::string();
         }},
        {"--method", [&](const fs::path&, const std::string& t) {
             if (t.empty()) return std::string("--method needs a method key, e.g. dhash");
             rq.algo = t;
             methodGiven = true;
             return std::string();
         }},
        {"--threshold", [&](const fs::path&, const std::string& t) {
             return parsePercent(t, rq.threshold)
                        ? std::string()
                        : "--threshold wants a number from 0 to 100, not \"" + t + "\"";
         }},
        {"--hash-size", [&](const fs::path&, const std::string& t) {
             return parseInt(t, 8, 64, rq.hashSize)
                        ? std::string()
                        : "--hash-size wants a whole number from 8 to 64, not \"" + t + "\"";
         }},
        {"--threads", [&](const fs::path&, const std::string& t) {
             return parseInt(t, 1, 1024, o.threads)
                        ? std::string()
                        : "--threads wants a whole number from 1 to 1024, not \"" + t + "\"";
         }},
        {"--cache", [&](const fs::path& raw, const std::string&) {
             rq.cachePath = raw;
             cacheGiven = true;
             return std::string();
         }},
        {"--json", [&](const fs::path& raw, const std::string&) {
             o.jsonPath = raw;
             return std::string();
         }},
        {"--csv", [&](const fs::path& raw, const std::string&) {
             o.csvPath = raw;
             return std::string();
         }},
        {"--move-to", [&](const fs::path& raw, const std::string&) {
             moveTo = raw;
             return std::string();
         }},
    };

    bool onlyFolders = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string text = pathReadableUtf8(args[i]);
        if (onlyFolders || text.empty() || text[0] != '-' || text == "-") {
            rq.folders.push_back(args[i]);
            continue;
        }
        if (text == "--") {
            onlyFolders = true;
            continue;
        }
        if (auto f = flags.find(text); f != flags.end()) {
            f->second();
            continue;
        }
        // "--name=value" or "--name value"; the value keeps the native form.
        std::string name = text;
        std::optional<fs::path> raw;
        if (const size_t eq = text.find('='); eq != std::string::npos && text.rfind("--", 0) == 0) {
            name = text.substr(0, eq);
            const auto& native = args[i].native();
            raw = fs::path(native.substr(native.find(typename fs::path::value_type('=')) + 1));
        }
        const auto v = valued.find(name);
        if (v == valued.end()) {
            po.error = "unknown option " + name + " (see --help)";
            return po;
        }
        if (!raw) {
            if (i + 1 >= args.size()) {
                po.error = name + " needs a value (see --help)";
                return po;
            }
            raw = args[++i];
        }
        if (std::string e = v->second(*raw, pathReadableUtf8(*raw)); !e.empty()) {
            po.error = e;
            return po;
        }
    }
    if (po.showHelp || po.showVersion) return po;

    if (rq.folders.empty()) {
        po.error = "no folder given: name at least one folder to search (see --help)";
    } else if (exact && methodGiven) {
        po.error = "--exact and --method exclude each other";
    } else if (cacheGiven && noCache) {
        po.error = "--cache and --no-cache exclude each other";
    } else if (recycle && moveTo) {
        po.error = "--recycle and --move-to exclude each other";
    } else if (o.print0 && !o.listSelected) {
        po.error = "--print0 ends the paths of --list-selected: add --list-selected";
    } else if (o.listSelected && !o.autoSelect) {
        po.error = "--list-selected prints the files that --auto-select ticks: add --auto-select";
    } else if ((recycle || moveTo) && !o.autoSelect) {
        po.error = std::string(recycle ? "--recycle" : "--move-to") +
                   " acts on the files that --auto-select ticks: add --auto-select";
    } else if ((recycle || moveTo) && !o.yes) {
        po.error = std::string(recycle ? "--recycle" : "--move-to") +
                   " changes files: add --yes to confirm (try --list-selected first)";
    }
    if (!po.error.empty()) return po;

    if (exact) rq.algo = "exact";
    if (noCache) rq.cachePath.clear();
    o.useDefaultCache = !cacheGiven && !noCache;
    if (recycle) o.action = FileAction::Recycle;
    if (moveTo) {
        o.action = FileAction::MoveTo;
        o.moveTo = *moveTo;
    }
    return po;
}

}  // namespace imagotwin::cli
