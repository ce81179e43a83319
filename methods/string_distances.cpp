// Levenshtein and Sift3 over grey-byte strings.
#include "methods/string_distances.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imagotwin::methods {

namespace {

// Histogram counts are stored in 16 bits, and a string shorter than 65536 bytes has no count above
// 65535.
constexpr size_t kHistogramLimit = 65536;
constexpr int kSiftWindow = 20;
// This is the largest int32 value. As a limit it lets the distance run without an early exit, and
// compareAtLeast clamps larger allowances to it.
constexpr int64_t kNoLimit = 2147483647;

// Per-thread tables of the bit-parallel distance. The match table stays all
// zero between calls: only the bits of the current pattern are set and then
// cleared again, which is far cheaper than clearing 256 x W words per pair.
struct LevenshteinScratch {
    // Bit p of row v is set when pattern byte p equals v.
    std::vector<uint64_t> match;  // 256 rows of `words` words
    std::vector<uint64_t> pv;
    std::vector<uint64_t> mv;
};

// Being thread_local, concurrent comparisons never share tables. The tables only grow.
LevenshteinScratch& scratch() {
    thread_local LevenshteinScratch s;
    return s;
}

// Signatures must be the 512-byte output of byteHistogram; false means no filter applies. d sums
// A's excess counts over B and e sums B's excess over A: counts {x:3, y:1} against {x:1, y:2} give
// d = 2 and e = 1. An insertion, deletion or substitution lowers d and e by at most one each, so
// max(d, e) never exceeds the edit distance.
bool histogramDifference(FeatureView sa, FeatureView sb, uint64_t& d, uint64_t& e) {
    if (sa.size() != 512 || sb.size() != 512) return false;
    d = e = 0;
    for (size_t v = 0; v < 256; ++v) {
        const int64_t ca = int64_t(sa[2 * v]) | int64_t(sa[2 * v + 1]) << 8;
        const int64_t cb = int64_t(sb[2 * v]) | int64_t(sb[2 * v + 1]) << 8;
        if (ca > cb) d += uint64_t(ca - cb);
        else e += uint64_t(cb - ca);
    }
    return true;
}

}  // namespace

FeatureBytes byteHistogram(FeatureView feature) {
    // An empty result makes histogramDifference fail, so mayMatch keeps the pair.
    if (feature.size() >= kHistogramLimit) return {};
    uint32_t counts[256] = {};
    for (uint8_t v : feature) ++counts[v];
    FeatureBytes out(512);
    for (size_t v = 0; v < 256; ++v) {
        out[2 * v] = uint8_t(counts[v]);
        out[2 * v + 1] = uint8_t(counts[v] >> 8);
    }
    return out;
}

// Returns the exact distance, or limit + 1 as soon as the distance is sure to exceed limit.
int64_t levenshteinDistance(FeatureView a, FeatureView b, int64_t limit) {
    // The distance is symmetric; the shorter string as the pattern keeps the
    // match table at 32 bytes per pattern byte whatever the other length.
    if (a.size() > b.size()) std::swap(a, b);
    if (a.empty()) return int64_t(b.size());

    const size_t m = a.size();
    // This is one word per 64 pattern bytes: m = 100 gives 2.
    const size_t words = (m + 63) / 64;
    LevenshteinScratch& s = scratch();
    if (s.match.size() < 256 * words) s.match.resize(256 * words, 0);
    // All vertical deltas start at +1, since column 0 of the distance table is 0, 1, ..., m.
    s.pv.assign(words, ~uint64_t(0));
    s.mv.assign(words, 0);
    uint64_t* match = s.match.data();
    uint64_t* pv = s.pv.data();
    uint64_t* mv = s.mv.data();
    for (size_t p = 0; p < m; ++p) match[size_t(a[p]) * words + p / 64] |= uint64_t(1) << (p % 64);

    // This is the bit of the pattern's last position within the last word. For m = 100 it is bit
    // 35, whose horizontal delta changes score.
    const uint64_t lastHigh = uint64_t(1) << ((m - 1) % 64);
    const int64_t n = int64_t(b.size());
    int64_t score = int64_t(m);
    int64_t result = -1;
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t* eqRow = match + size_t(b[size_t(i)]) * words;
        // The carry into the first word is +1, because row 0 of the table grows by one per text
        // byte.
        int h = 1;
        for (size_t j = 0; j < words; ++j) {
            uint64_t eq = eqRow[j];
            uint64_t p = pv[j], q = mv[j];
            const uint64_t high = j + 1 == words ? lastHigh : uint64_t(1) << 63;
            const uint64_t xv = eq | q;
            // A negative carry from the word below acts as a match at bit 0, so the addition below
            // propagates it.
            if (h < 0) eq |= 1;
            const uint64_t xh = (((eq & p) + p) ^ p) | eq;
            uint64_t ph = q | ~(xh | p);
            uint64_t mh = p & xh;
            // The horizontal delta at the word's top row is carried into the next word. After the
            // last word it moves score.
            const int carry = (mh & high) ? -1 : (ph & high) ? 1 : 0;
            ph <<= 1;
            mh <<= 1;
            if (h < 0) mh |= 1;
            else if (h > 0) ph |= 1;
            pv[j] = mh | ~(xv | ph);
            mv[j] = ph & xv;
            h = carry;
        }
        score += h;
        // Each remaining text byte lowers the distance by at most one.
        if (score + i - n >= limit) {
            // Worked example: n = 10, i = 3, score 8, limit 1. The test gives 8 + 3 - 10 = 1; six
            // bytes remain, so the final distance is at least 2.
            result = limit + 1;
            break;
        }
    }
    if (result < 0) result = score;

    // Clearing the whole word is enough, because only this pattern's bits were set. This happens
    // after an early exit too, which keeps the table all zero.
    for (size_t p = 0; p < m; ++p) match[size_t(a[p]) * words + p / 64] = 0;
    return result;
}

double sift3Distance(FeatureView a, FeatureView b, double cutoff) {
    const int64_t la = int64_t(a.size()), lb = int64_t(b.size());
    const double half = double(la + lb) * 0.5;
    // An empty a gives half of b's length.
    if (la <= 0) return half;
    int64_t i = 0, j = 0, common = 0;
    while (i < la && j < lb) {
        if (a[size_t(i)] == b[size_t(j)]) {
            ++common;
        } else {
            // Matching every byte left in the shorter rest could raise common by at most min(...).
            // Example: lengths 100 and 100, common 10, i = j = 40, giving 100 - 10 - 60 = 30. With
            // a cutoff of 20, the function returns -1.
            if (half - double(common) - double(std::min(lb - j, la - i)) > cutoff) return -1.0;
            for (int64_t k = 0; k < kSiftWindow; ++k) {
                if (i + k < la && a[size_t(i + k)] == b[size_t(j)]) {
                    // The realigned pair is stepped over by the increments below without adding to
                    // common.
                    i += k;
                    break;
                }
                if (j + k < lb && a[size_t(i)] == b[size_t(j + k)]) {
                    j += k;
                    break;
                }
            }
        }
        ++i;
        ++j;
    }
    return half - double(common);
}

float Levenshtein::compare(FeatureView a, FeatureView b) const {
    return similarityFromDistance(double(levenshteinDistance(a, b, kNoLimit)), a.size(), b.size());
}

float Levenshtein::compareAtLeast(FeatureView a, FeatureView b, float threshold) const {
    if (!(threshold > 0.0f)) return compare(a, b);
    const double allowed =
        std::floor(double(std::max(a.size(), b.size())) * (1.0 - double(threshold) / 100.0));
    // A threshold above 100 makes allowed negative and the limit 0. Otherwise distances up to
    // allowed + 1 come back exact. Example: lengths 200 at threshold 75 give allowed 50 and limit
    // 51.
    const int64_t limit = allowed < 0 ? 0 : allowed >= double(kNoLimit) ? kNoLimit : int64_t(allowed) + 1;
    const int64_t d = levenshteinDistance(a, b, limit);
    if (d > limit) return 0.0f;
    return similarityFromDistance(double(d), a.size(), b.size());
}

bool Levenshtein::mayMatch(FeatureView signatureA, FeatureView signatureB, uint64_t lengthA, uint64_t lengthB,
                           float threshold) const {
    uint64_t d = 0, e = 0;
    if (!(threshold > 0.0f) || !histogramDifference(signatureA, signatureB, d, e)) return true;
    // This is the limit compareAtLeast uses. When max(d, e) exceeds it, the distance does too, and
    // compareAtLeast would return 0.
    const double limit =
        std::floor(double(std::max(lengthA, lengthB)) * (1.0 - double(threshold) / 100.0)) + 1;
    return double(std::max(d, e)) <= std::max(limit, 0.0);
}

float Sift::compare(FeatureView a, FeatureView b) const {
    double d;
    // An empty side counts as the other's full length, not the half that sift3Distance would
    // return.
    if (a.empty()) d = double(b.size());
    else if (b.empty()) d = double(a.size());
    else d = sift3Distance(a, b, 1e18);
    return similarityFromDistance(d, a.size(), b.size());
}

float Sift::compareAtLeast(FeatureView a, FeatureView b, float threshold) const {
    if (!(threshold > 0.0f) || a.empty() || b.empty()) return compare(a, b);
    const double cutoff = (1.0 - double(threshold) / 100.0) * double(std::max(a.size(), b.size())) + 0.000001;
    const double d = sift3Distance(a, b, cutoff);
    // A negative value marks the early exit inside sift3Distance.
    if (d < 0) return 0.0f;
    return similarityFromDistance(d, a.size(), b.size());
}

bool Sift::mayMatch(FeatureView signatureA, FeatureView signatureB, uint64_t lengthA, uint64_t lengthB,
                    float threshold) const {
    uint64_t d = 0, e = 0;
    if (!(threshold > 0.0f) || !histogramDifference(signatureA, signatureB, d, e)) return true;
    // Every common pair matches equal bytes, so common is at most the sum over values of min(ca,
    // cb), which is (la + lb - d - e) / 2. The distance half - common is therefore at least (d +
    // e) / 2, and it is checked against the cutoff that compareAtLeast uses.
    return (1.0 - double(threshold) / 100.0) * double(std::max(lengthA, lengthB)) + 0.000001 >=
           double(d + e) * 0.5;
}

}  // namespace imagotwin::methods
