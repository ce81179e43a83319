/*
 * Builds the rows the results list shows from a search result and the user's view state. collect
 * gathers each group's listed members in stored order into one flat row array, with a span per
 * group; referencesOf records each group's reference before any sort can move it. BuildDisplayRows
 * then orders the groups and sorts the rows inside each span in place, and emit numbers the groups
 * in that order and fills the per-file arrays. Name mode first writes every lower-cased name key
 * into one shared buffer, which sortWithinGroup reads. storedOrderRows skips both sorts.
 */
#include "results/display_rows.h"

#include <algorithm>
#include <cstdio>

#include "common/ascii.h"
#include "common/utf.h"
#include "results/export.h"
#include "results/view_state.h"

namespace imagotwin {

namespace {

// One listed member: `file` indexes result.files, `similarity` is the member's stored value.
struct Row {
    size_t file;
    float similarity;
};

// One listed group: its rows are rows[start, start + count).
struct Span {
    size_t start = 0;
    size_t count = 0;
    uint64_t totalSize = 0;
    bool hasReference = false;
};

struct Collected {
    std::vector<Row> rows;
    std::vector<Span> groups;
};

// Step 2: the listed members of every group in stored order. A group's first
// stored member is its reference only while it is still listed.
Collected collect(const SearchResult& result, const ResultViewState& state) {
    Collected c;
    c.rows.reserve(result.files.size());
    for (const auto& group : result.groups) {
        Span span;
        span.start = c.rows.size();
        for (size_t m = 0; m < group.size(); ++m) {
            const uint64_t i = group[m].index;
            // A removed first member leaves hasReference false, so no later member becomes the
            // reference.
            if (i >= result.files.size() || state.isRemoved(i)) continue;
            if (m == 0) span.hasReference = true;
            c.rows.push_back({size_t(i), group[m].similarity});
            span.totalSize += result.files[i].size;
        }
        span.count = c.rows.size() - span.start;
        // Groups with no listed member are dropped here, so emit numbers the groups without gaps.
        if (span.count > 0) c.groups.push_back(span);
    }
    return c;
}

uint64_t pixelsOf(const ResultFile& f) {
    // The product is taken in 64 bits so it cannot overflow; a negative product counts as 0
    // pixels.
    const int64_t px = int64_t(f.width) * int64_t(f.height);
    return px > 0 ? uint64_t(px) : 0;
}

// Lower-cases one UTF-16 unit: ASCII through asciiLower, the Latin-1, Greek and Cyrillic capitals
// by +0x20 (skipping 0xD7 and 0x3A2), and 0x400 to 0x40F by +0x50. Example: 0x410 becomes 0x430,
// 0x401 becomes 0x451.
char16_t lowerUnit(char16_t u) {
    if (u < 0x80) return asciiLower(u);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return char16_t(u + 0x20);     // Latin-1
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return char16_t(u + 0x20);  // Greek
    if (u >= 0x410 && u <= 0x42F) return char16_t(u + 0x20);                 // Cyrillic
    if (u >= 0x400 && u <= 0x40F) return char16_t(u + 0x50);
    return u;
}

// The name keys of the listed files in one buffer: a rebuild sorts 100,000
// names without 100,000 allocations.
struct NameKeys {
    std::u16string buffer;
    // Indexed by file number; filled only in Name mode and only for files not removed.
    std::vector<std::pair<uint32_t, uint32_t>> span;  // per file: offset, length

    // Scratch of one group's sort, reused from group to group.
    std::u16string groupKeys;
    std::vector<std::pair<uint32_t, uint32_t>> groupSpans;
    std::vector<std::pair<std::u16string_view, Row>> sorted;

    std::u16string_view of(size_t file) const {
        return std::u16string_view(buffer).substr(span[file].first, span[file].second);
    }
};

// Appends the lower-cased last component of `path` to `out`.
void appendNameKey(const std::filesystem::path& path, std::u16string& out) {
    const auto& native = path.native();
#ifdef _WIN32
    const size_t cut = native.find_last_of(L"\\/");
    const size_t from = cut == native.npos ? 0 : cut + 1;
    // Windows paths are already UTF-16, so each unit is lowered directly; both separators end the
    // directory part.
    for (size_t k = from; k < native.size(); ++k) out.push_back(lowerUnit(char16_t(native[k])));
#else
    const size_t cut = native.rfind('/');
    const std::string_view name = std::string_view(native).substr(cut == native.npos ? 0 : cut + 1);
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A pure-ASCII name maps byte for byte to UTF-16 units, so the decoding below is skipped.
    if (ascii) {
        const size_t at = out.size();
        out.resize(at + name.size());
        for (size_t k = 0; k < name.size(); ++k) out[at + k] = lowerUnit(char16_t(static_cast<unsigned char>(name[k])));
        return;
    }
    // Other names are decoded to UTF-16 first, so keys hold the same units as the Windows branch.
    for (char16_t u : utf8ToUtf16(name, LoneSurrogates::Replace)) out.push_back(lowerUnit(u));
#endif
}

void sortWithinGroup(const SearchResult& result, SortMode mode, bool reverse, Row* begin, Row* end,
                     bool hasReference, NameKeys& keys) {
    const auto& files = result.files;
    switch (mode) {
    case SortMode::Size:
        // No reference is kept in front in this mode. Equal sizes keep their collected order
        // because the sort is stable.
        std::stable_sort(begin, end, [&](const Row& a, const Row& b) {
            return reverse ? files[a.file].size < files[b.file].size : files[a.file].size > files[b.file].size;
        });
        return;
    case SortMode::Resolution:
        std::stable_sort(begin, end, [&](const Row& a, const Row& b) {
            const uint64_t pa = pixelsOf(files[a.file]), pb = pixelsOf(files[b.file]);
            return reverse ? pa < pb : pa > pb;
        });
        return;
    case SortMode::Name: {
        // The group's keys side by side first: each key is fetched from the
        // big buffer once instead of once per comparison.
        auto& local = keys.groupKeys;
        auto& at = keys.groupSpans;
        auto& sorted = keys.sorted;
        local.clear();
        at.clear();
        // Copies the group's keys into one contiguous buffer; `at` holds each row's offset and
        // length, by position within the group.
        for (Row* r = begin; r != end; ++r) {
            const std::u16string_view k = keys.of(r->file);
            at.push_back({uint32_t(local.size()), uint32_t(k.size())});
            local.append(k);
        }
        sorted.clear();
        for (Row* r = begin; r != end; ++r) {
            const auto [offset, length] = at[size_t(r - begin)];
            // Views are taken only after the loop above, since appending could move `local` and
            // invalidate earlier views.
            sorted.push_back({std::u16string_view(local).substr(offset, length), *r});
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
            // Reverse swaps the arguments instead of negating, so equal names still compare false
            // and keep stored order.
            return reverse ? b.first < a.first : a.first < b.first;
        });
        for (size_t k = 0; k < sorted.size(); ++k) begin[k] = sorted[k].second;
        return;
    }
    // Groups, MostFiles and LargestTotal all reach this branch.
    default:
        // The reference is the first stored member, so collecting in stored
        // order already put it in front. Without it every row is sorted.
        std::stable_sort(begin + (hasReference ? 1 : 0), end,
                         [](const Row& a, const Row& b) { return a.similarity > b.similarity; });
        return;
    }
}

// `up` marks ascending values: names ascend when not reversed, while sizes and pixel counts ascend
// only when reversed. Other modes get column -1.
HeaderArrow arrowFor(SortMode mode, bool reverse) {
    switch (mode) {
    case SortMode::Name: return {0, !reverse};
    case SortMode::Size: return {1, reverse};
    case SortMode::Resolution: return {2, reverse};
    default: return {};
    }
}

// Step 5: number the groups in `order`, append their rows and store each
// file's group number, reference flag and display similarity.
DisplayRows emit(const SearchResult& result, const Collected& c, const std::vector<size_t>& order,
                 const std::vector<size_t>& referenceOf) {
    DisplayRows out;
    const size_t n = result.files.size();
    // The per-file arrays cover every file record; files not listed keep 0.
    out.groupNumber.assign(n, 0);
    out.reference.assign(n, 0);
    out.similarity.assign(n, 0.0f);
    out.files.reserve(c.rows.size());
    uint32_t number = 0;
    for (size_t g : order) {
        ++number;
        const Span& span = c.groups[g];
        for (size_t k = span.start; k < span.start + span.count; ++k) {
            const Row& r = c.rows[k];
            out.files.push_back(r.file);
            out.groupNumber[r.file] = number;
            // referenceOf was recorded before sorting, so the reference still gets 100 after a
            // size, resolution or name sort has moved it off the span's first row.
            out.similarity[r.file] = r.file == referenceOf[g] ? 100.0f : r.similarity;
        }
        if (referenceOf[g] != SIZE_MAX) out.reference[referenceOf[g]] = 1;
    }
    out.groupCount = number;
    return out;
}

// The reference of each collected group (still in stored order), or SIZE_MAX.
std::vector<size_t> referencesOf(const Collected& c) {
    // Must run before sortWithinGroup: it reads each span's first row, which the sorts may
    // replace.
    std::vector<size_t> ref(c.groups.size(), SIZE_MAX);
    for (size_t g = 0; g < c.groups.size(); ++g)
        if (c.groups[g].hasReference) ref[g] = c.rows[c.groups[g].start].file;
    return ref;
}

std::vector<size_t> identityOrder(size_t n) {
    std::vector<size_t> order(n);
    for (size_t g = 0; g < n; ++g) order[g] = g;
    return order;
}

}  // namespace

DisplayRows BuildDisplayRows(const SearchResult& result, const ResultViewState& state, SortMode mode,
                             bool reverse) {
    // An out-of-range mode is coerced to Groups, and the reverse flag is dropped for every
    // non-reversible mode.
    if (int(mode) < 0 || int(mode) >= kSortModeCount) mode = SortMode::Groups;
    const bool reversible = mode == SortMode::Size || mode == SortMode::Resolution || mode == SortMode::Name;
    if (!reversible) reverse = false;

    Collected c = collect(result, state);
    const std::vector<size_t> referenceOf = referencesOf(c);

    std::vector<size_t> order = identityOrder(c.groups.size());
    // Stable, so ties keep stored order. Example: listed counts 2, 5, 5 give the order 1, 2, 0.
    if (mode == SortMode::MostFiles)
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return c.groups[a].count > c.groups[b].count; });
    else if (mode == SortMode::LargestTotal)
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return c.groups[a].totalSize > c.groups[b].totalSize; });

    // Stays empty unless mode is Name; sortWithinGroup reads the keys only in that case.
    NameKeys keys;
    if (mode == SortMode::Name) {
        keys.span.resize(result.files.size());
        keys.buffer.reserve(c.rows.size() * 16);
        // In file order, not row order: the paths are read front to back
        // instead of jumping through memory.
        for (size_t i = 0; i < result.files.size(); ++i) {
            if (state.isRemoved(i)) continue;
            const size_t offset = keys.buffer.size();
            appendNameKey(result.files[i].path, keys.buffer);
            // Offsets and lengths are stored as 32-bit values.
            keys.span[i] = {uint32_t(offset), uint32_t(keys.buffer.size() - offset)};
        }
    }
    // Runs in every mode; for the three group-order modes it is the similarity sort behind the
    // reference.
    for (const Span& g : c.groups)
        sortWithinGroup(result, mode, reverse, c.rows.data() + g.start, c.rows.data() + g.start + g.count,
                        g.hasReference, keys);

    DisplayRows out = emit(result, c, order, referenceOf);
    out.arrow = arrowFor(mode, reverse);
    return out;
}

// No within-group sort here: rows stay exactly as collect gathered them.
DisplayRows storedOrderRows(const SearchResult& result, const ResultViewState& state) {
    const Collected c = collect(result, state);
    return emit(result, c, identityOrder(c.groups.size()), referencesOf(c));
}

bool sortForHeaderClick(int column, SortChoice& choice) {
    SortMode mode;
    switch (column) {
    case 0: mode = SortMode::Name; break;
    case 1: mode = SortMode::Size; break;
    case 2: mode = SortMode::Resolution; break;
    default: return false;
    }
    // Clicking the active column flips the direction; a new column starts unreversed.
    if (choice.mode == mode) {
        choice.reverse = !choice.reverse;
    } else {
        choice.mode = mode;
        choice.reverse = false;
    }
    return true;
}

std::string formatFileSize(uint64_t size) {
    if (size < 1024) return std::to_string(size) + " B";
    // Rounds to the nearest KB: 1536 gives (1536 + 512) / 1024 = 2 KB, and 1048575 gives 1024 KB.
    if (size < 1048576) return std::to_string((size + 512) / 1024) + " KB";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f MB", double(size) / 1048576.0);
    return buf;
}

std::string formatDimensions(int32_t width, int32_t height) {
    // A width of 0 gives an empty cell whatever the height is.
    if (width == 0) return {};
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string formatSimilarity(float percent) { return formatPercent(percent) + "%"; }

// Gives the same key that Name mode sorts by.
std::u16string nameSortKey(const std::filesystem::path& path) {
    std::u16string key;
    appendNameKey(path, key);
    return key;
}

}  // namespace imagotwin
