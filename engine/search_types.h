// The values that cross the border between a front end and the search engine:
// the request a front end fills, the per-file working record of one search,
// and the result the engine hands back (plus the outcome wrapper the desktop
// posts to its window). Plain owning value types; none points into another.
//
// Paths are std::filesystem::path: its native string is UTF-16 on Windows and
// UTF-8 on Linux, so the Windows build keeps wide paths end to end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagotwin {

struct SearchRequest {
    std::vector<std::filesystem::path> folders;  // searched in this order
    std::vector<std::filesystem::path> ignore;   // folders (or files) never taken
    bool recursive = false;
    std::string algo = "hash";   // method key, or "exact" for byte-identical files
    float threshold = -1.0f;     // percent; negative selects the method's default
    int32_t hashSize = 16;       // side of the hash grid of the bit-hash methods
    int32_t variants = 1;        // orientations hashed per image: 1, 4 or 8
    bool sameName = false;
    bool sameExt = false;
    bool sameDims = false;
    bool sameOri = false;
    bool sameAsp = false;        // aspect ratio truncated to one decimal place
    bool includeFlat = false;    // also compare single-colour images
    std::filesystem::path cachePath;  // empty: no feature cache
    int32_t thumbW = 40;         // carried through to the window untouched
    int32_t thumbH = 40;
};

// One discovered file while a search analyses it.
struct ImageRecord {
    std::vector<uint8_t> features;  // method features, or the SHA-256 digest in exact mode
    uint64_t size = 0;              // all bits set when the size cannot be read
    int64_t mtime = 0;              // whole seconds since 1601-01-01 UTC; 0 when unknown
    int32_t width = 0;
    int32_t height = 0;
    bool analysed = false;          // features are valid
    bool fromCache = false;         // features, width and height came from the cache
};

struct ResultFile {
    std::filesystem::path path;
    uint64_t size = 0;
    int64_t mtime = 0;  // whole seconds since 1601-01-01 UTC
    int32_t width = 0;
    int32_t height = 0;
};

// The first member of a group is its reference (similarity 100); the others
// carry their similarity to the reference.
struct GroupMember {
    uint64_t index = 0;       // into SearchResult::files
    float similarity = 0.0f;  // percent
};

// Invariants of a finished search (neither cancelled nor in error):
// filesFound == files.size() + unreadable + singleColourSkipped; every group
// has at least two members, indexes are unique across groups, the reference
// is the lowest index and the others follow in ascending order.
// A cancelled result has no groups; cancelled during analysis it also has no
// files and only filesFound counted. An error result is empty apart from
// `error` (and `algorithm`/`threshold` stay at their defaults).
struct SearchResult {
    std::vector<ResultFile> files;                 // discovery order
    std::vector<std::vector<GroupMember>> groups;
    std::string algorithm;                         // display name of the method
    float threshold = 0.0f;                        // effective threshold, percent
    uint64_t filesFound = 0;
    uint64_t unreadable = 0;
    uint64_t fromCache = 0;
    uint64_t singleColourSkipped = 0;
    bool cancelled = false;
    bool indexUsed = false;
    std::string error;                             // empty, or why no search ran
};

// A result on its way from the search thread to the window, which owns and
// frees it once the completion message arrives.
struct SearchOutcome {
    SearchResult result;
    std::string algo;  // the request's method key
    int32_t thumbW = 40;
    int32_t thumbH = 40;
};

}  // namespace imagotwin
