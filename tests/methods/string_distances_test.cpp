/*
 * Checks levenshteinDistance and sift3Distance, and the levenshtein and sift algorithms that treat
 * a feature vector as a byte string. The distances are checked on small words with known answers
 * and against a row-by-row dynamic-programming reference on seeded edited strings. compare and
 * compareAtLeast turn distances into percentages, with the cut-off at threshold 65 pinned.
 * signature gives a 512-byte histogram of byte values, and mayMatch uses two signatures as a
 * pre-test that must never reject a pair that compareAtLeast accepts. The last test runs the whole
 * chain on two nearly identical images.
 */
#include <gtest/gtest.h>

#include <string>

#include "methods/algorithm.h"
#include "methods/string_distances.h"
#include "common/test_images.h"

using namespace imagotwin;
using namespace imagotwin::testing;
using methods::levenshteinDistance;
using methods::sift3Distance;

namespace {

// Only the characters go in; no terminator is added.
FeatureBytes bytes(const std::string& s) { return FeatureBytes(s.begin(), s.end()); }

// Textbook dynamic programme, the reference for the bit-parallel version.
int64_t referenceLevenshtein(const FeatureBytes& a, const FeatureBytes& b) {
    // A single row is enough: row[j] holds the distance between the first i bytes of a and the
    // first j bytes of b.
    std::vector<int64_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = int64_t(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        // diag keeps the previous row's value at j − 1 before row[j − 1] is overwritten.
        int64_t diag = row[0];
        row[0] = int64_t(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int64_t up = row[j];
            // Deletion, insertion, or substitution that costs 0 when the bytes match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// A string over a small alphabet and an edited copy of it, so that the
// distances are well below the lengths.
std::pair<FeatureBytes, FeatureBytes> editedPair(Lcg& rng, size_t length, int edits) {
    // Only six symbols (0 to 5), so chance matches keep the distance well below the length.
    FeatureBytes a(length);
    for (uint8_t& v : a) v = uint8_t(rng.range(0, 5));
    FeatureBytes b = a;
    // The empty check stops an erase from running on an empty string; with 400 edits on a length-1
    // input, erases can empty b.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        // The range is inclusive, so at runs from 0 to size − 1.
        const size_t at = size_t(rng.range(0, int(b.size()) - 1));
        switch (rng.range(0, 2)) {
            case 0: b[at] = uint8_t(rng.range(0, 5)); break;
            case 1: b.erase(b.begin() + long(at)); break;
            default: b.insert(b.begin() + long(at), uint8_t(rng.range(0, 5)));
        }
    }
    return {a, b};
}

// Builds a byte string whose histogram is known exactly: count copies of each value, in the order
// listed.
FeatureBytes histogramOf(std::initializer_list<std::pair<int, int>> counts) {
    FeatureBytes f;
    for (auto [value, count] : counts) f.insert(f.end(), size_t(count), uint8_t(value));
    return f;
}

}  // namespace

// Each pair is run in both orders, and the limit 2147483647 is large enough never to cut off. For
// example, "flaw" to "lawn" is 2: drop the f and append an n. The 64/65 pair crosses a 64-byte
// boundary at distance 1.
TEST(LevenshteinDistance, Examples) {
    struct Case {
        FeatureBytes a, b;
        int64_t distance;
    } cases[] = {
        {bytes("flaw"), bytes("lawn"), 2},
        {bytes("kitten"), bytes("sitting"), 3},
        {bytes(""), bytes("abc"), 3},
        {bytes("abc"), bytes(""), 3},
        {bytes(""), bytes(""), 0},
        {FeatureBytes(1024, 9), FeatureBytes(1024, 9), 0},
        {FeatureBytes(1024, 1), FeatureBytes(1024, 2), 1024},
        {FeatureBytes(64, 1), FeatureBytes(65, 1), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(levenshteinDistance(c.a, c.b, 2147483647), c.distance) << c.a.size() << "/" << c.b.size();
        EXPECT_EQ(levenshteinDistance(c.b, c.a, 2147483647), c.distance) << c.a.size() << "/" << c.b.size();
    }
}

// Lengths around the 64-bit word boundaries, against the reference; the limit
// gives the distance when it is within, else limit + 1 (an empty string
// gives the other length outright). Calls of different
// lengths follow one another on this thread, so a match table that was not
// cleared would show up here.
TEST(LevenshteinDistance, AgreesWithReferenceAcrossWordsAndLimits) {
    Lcg rng(91);
    for (size_t length : {1, 2, 63, 64, 65, 127, 128, 129, 300, 1024})
        for (int edits : {0, 1, 5, 40, 400}) {
            auto [a, b] = editedPair(rng, length, edits);
            const int64_t expected = referenceLevenshtein(a, b);
            ASSERT_EQ(levenshteinDistance(a, b, 2147483647), expected) << length << " edits " << edits;
            // The limits sit around the expected distance; a limit of −1, from expected 0, is
            // skipped.
            for (int64_t limit : {int64_t(0), expected - 1, expected, expected + 1, int64_t(5)}) {
                if (limit < 0) continue;
                const int64_t got = levenshteinDistance(a, b, limit);
                if (expected <= limit) {
                    ASSERT_EQ(got, expected) << length << " edits " << edits << " limit " << limit;
                } else if (!a.empty() && !b.empty()) {
                    // When both strings are non-empty, a distance beyond the limit is reported as
                    // exactly limit + 1.
                    ASSERT_EQ(got, limit + 1) << length << " edits " << edits << " limit " << limit;
                } else {
                    ASSERT_GT(got, limit) << length << " edits " << edits << " limit " << limit;
                }
            }
        }
}

// compare goes through similarityFromDistance; for example, "flaw"/"lawn" at distance 2 over
// length 4 gives 50. An empty string against 1024 bytes gives 0, and two empty strings give 100.
TEST(LevenshteinCompare, SimilarityAndLimit) {
    auto m = createAlgorithm("levenshtein", {});
    const FeatureBytes ones(1024, 1), twos(1024, 2);
    struct Case {
        FeatureBytes a, b;
        float compare;
    } cases[] = {
        {bytes("flaw"), bytes("lawn"), 50},
        {ones, ones, 100},
        {ones, twos, 0},
        {{}, ones, 0},
        {{}, {}, 100},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(m->compare(c.a, c.b), c.compare) << c.a.size() << "/" << c.b.size();
        EXPECT_FLOAT_EQ(m->compareAtLeast(c.a, c.b, 0), c.compare);
    }
    // 1,024 bytes at threshold 65: within floor(1024 * 0.35) + 1 = 359 the
    // exact similarity comes back, beyond it 0.
    Lcg rng(5);
    for (int edits : {10, 150, 330, 600}) {
        auto [a, b] = editedPair(rng, 1024, edits);
        const int64_t d = referenceLevenshtein(a, b);
        const float sim = similarityFromDistance(double(d), a.size(), b.size());
        EXPECT_FLOAT_EQ(m->compareAtLeast(a, b, 65), d <= 359 ? sim : 0.0f) << edits << " d=" << d;
        // compare has no threshold, so it always returns the exact similarity.
        EXPECT_FLOAT_EQ(m->compare(a, b), sim) << edits;
    }
}

// The limit 1e18 never cuts off. Inserting or deleting one leading byte costs 1.5, while a changed
// byte costs 1.
TEST(Sift3Distance, Examples) {
    struct Case {
        const char* a;
        const char* b;
        double distance;
    } cases[] = {
        {"abc", "abc", 0}, {"abc", "xbc", 1}, {"abcd", "bcd", 1.5}, {"bcd", "abcd", 1.5}, {"", "abc", 1.5},
        {"flaw", "lawn", 2}, {"abcdefghijklmnopqrstuvwxyz", "zyx", 14.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(sift3Distance(bytes(c.a), bytes(c.b), 1e18), c.distance) << c.a << " / " << c.b;
}

// The expected values are 100 × (1 − distance / longer length): 1/3 gives about 66.7, and 1.5/4
// gives 62.5.
TEST(SiftCompare, SimilarityAndCutOff) {
    auto m = createAlgorithm("sift", {});
    const FeatureBytes ones(1024, 1), twos(1024, 2);
    struct Case {
        FeatureBytes a, b;
        float compare;
    } cases[] = {
        {bytes("abc"), bytes("xbc"), float((1 - 1.0 / 3) * 100)},
        {bytes("abcd"), bytes("bcd"), float((1 - 1.5 / 4) * 100)},
        {ones, ones, 100},
        {ones, twos, 0},
        {{}, ones, 0},
        {ones, {}, 0},
        {{}, {}, 100},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(m->compare(c.a, c.b), c.compare) << c.a.size() << "/" << c.b.size();
        EXPECT_FLOAT_EQ(m->compareAtLeast(c.a, c.b, 0), c.compare);
        // At threshold 65 the result is either the exact value or 0 for a pair below 65; for
        // example, 62.5 may come back as 0.
        const float r = m->compareAtLeast(c.a, c.b, 65);
        EXPECT_TRUE(r == c.compare || (r == 0 && c.compare < 65)) << c.a.size() << "/" << c.b.size() << " " << r;
    }
    // 358.4 is 35 % of 1024, the distance at threshold 65. Ones against twos exceed it, so the
    // distance call returns −1.
    EXPECT_EQ(sift3Distance(ones, twos, 358.4), -1.0);
    EXPECT_EQ(m->compareAtLeast(ones, twos, 65), 0.0f);
}

// There are 256 two-byte counters, low byte first, with value v at bytes 2v and 2v + 1. For
// example, 300 copies of 7 give sig[14] = 44 and sig[15] = 1.
TEST(StringSignature, ByteCountsLittleEndian) {
    auto m = createAlgorithm("levenshtein", {});
    const FeatureBytes sig = m->signature(histogramOf({{0, 3}, {7, 300}, {255, 1}}));
    ASSERT_EQ(sig.size(), 512u);
    EXPECT_EQ(sig[0], 3);
    EXPECT_EQ(sig[14], 300 & 0xFF);
    EXPECT_EQ(sig[15], 300 >> 8);
    EXPECT_EQ(sig[510], 1);
    EXPECT_EQ(std::count(sig.begin(), sig.end(), 0), 512 - 4);
    // 65535 copies of one value still fit in a counter, but 65536 overflow it and give an empty
    // signature.
    EXPECT_EQ(m->signature(FeatureBytes(65535, 7)).size(), 512u);
    EXPECT_EQ(m->signature(FeatureBytes(65535, 7))[15], 0xFF);
    EXPECT_TRUE(m->signature(FeatureBytes(65536, 7)).empty());
    // Empty input gives 512 zero bytes, not an empty signature.
    EXPECT_EQ(m->signature({}).size(), 512u);
}

// Two 1,024-byte vectors whose histograms differ by k bytes moved from value
// 0 to value 1: d = e = k.
TEST(StringMayMatch, PreTestLimitsAtThreshold65) {
    struct Case {
        const char* key;
        int moved;
        bool may;
    } cases[] = {
        {"levenshtein", 358, true}, {"levenshtein", 359, true}, {"levenshtein", 360, false},
        {"sift", 358, true},        {"sift", 359, false},       {"sift", 0, true},
    };
    // Levenshtein accepts up to 359 moved bytes and sift up to 358, in both argument orders.
    for (const auto& c : cases) {
        auto m = createAlgorithm(c.key, {});
        const FeatureBytes a(1024, 0), b = histogramOf({{0, 1024 - c.moved}, {1, c.moved}});
        const FeatureBytes sa = m->signature(a), sb = m->signature(b);
        EXPECT_EQ(m->mayMatch(sa, sb, 1024, 1024, 65), c.may) << c.key << " " << c.moved;
        EXPECT_EQ(m->mayMatch(sb, sa, 1024, 1024, 65), c.may) << c.key << " " << c.moved;
        // No threshold, or a signature that is not 256 counters: always a candidate.
        EXPECT_TRUE(m->mayMatch(sa, sb, 1024, 1024, 0)) << c.key;
        EXPECT_TRUE(m->mayMatch({}, sb, 1024, 1024, 65)) << c.key;
        // A 510-byte view is not 256 counters, so the pre-test cannot apply.
        EXPECT_TRUE(m->mayMatch(FeatureView(sa).first(510), sb, 1024, 1024, 65)) << c.key;
    }
}

// The pre-test never rejects a pair that compareAtLeast would accept.
TEST(StringMayMatch, NeverRejectsASimilarPair) {
    Lcg rng(17);
    for (const char* key : {"levenshtein", "sift"}) {
        auto m = createAlgorithm(key, {});
        for (int edits : {0, 50, 200, 350, 500}) {
            auto [a, b] = editedPair(rng, 1024, edits);
            for (float t : {50.0f, 65.0f, 80.0f})
                if (m->compareAtLeast(a, b, t) >= t) {
                    EXPECT_TRUE(m->mayMatch(m->signature(a), m->signature(b), a.size(), b.size(), t))
                        << key << " edits " << edits << " t " << t;
                }
        }
    }
}

TEST(StringMethods, NearDuplicateImagesPassTheDefaultThreshold) {
    const GreyImage a = photoLike(320, 240, 101);
    GreyImage b = a;
    Lcg rng(102);
    // About one pixel in ten moves by at most 2 grey levels.
    for (uint8_t& p : b.pixels)
        if (rng.range(0, 9) == 0) p = uint8_t(std::clamp(int(p) + rng.range(-2, 2), 0, 255));
    for (const char* key : {"levenshtein", "sift"}) {
        auto m = createAlgorithm(key, {});
        const FeatureBytes fa = m->extract(a), fb = m->extract(b);
        // A vector compared with itself gives exactly 100.
        EXPECT_EQ(m->compare(fa, fa), 100.0f) << key;
        EXPECT_GE(m->compareAtLeast(fa, fb, 65), 65.0f) << key;
        EXPECT_TRUE(m->mayMatch(m->signature(fa), m->signature(fb), fa.size(), fb.size(), 65)) << key;
    }
}
