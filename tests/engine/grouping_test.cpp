/*
 * Tests the stages that turn per-image feature bytes into groups of similar images.
 * compareOnePairwise and compareOneIndexed fill a NeighbourList for each image with the later
 * images that reach the threshold. A PropertyFilter built from the request can reject a pair on
 * file properties before the method is asked. formGroups then gathers the lists into groups around
 * the lowest free index, and groupByDigest does the same from exact digests. distanceRadius,
 * indexBlockCount and useMultiIndex decide whether a MultiIndex replaces the pairwise scan, and
 * two tests require both strategies to return the same neighbours.
 */
#include "engine/grouping.h"

#include "engine/exact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

namespace imagotwin {
namespace {

// Reduces a group to its member indexes so that whole groups compare in one EXPECT_EQ.
std::vector<uint64_t> indexesOf(const std::vector<GroupMember>& g) {
    std::vector<uint64_t> out;
    for (const auto& m : g) out.push_back(m.index);
    return out;
}

// Each list holds only later images. formGroups visits images in index order, and a free image
// becomes a reference that takes every still-free neighbour from its own list. Neighbours of
// neighbours are not followed, and an image left alone forms no group.
TEST(Grouping, GreedyAroundTheLowestIndex) {
    const struct {
        const char* name;
        std::vector<NeighbourList> neighbours;
        std::vector<std::vector<uint64_t>> groups;
    } cases[] = {
        // X~Y, Y~Z, not X~Z: Y is taken by X's group, Z stays alone.
        {"chain", {{{1, 95.f}}, {{2, 95.f}}, {}}, {{0, 1}}},
        // X~Z, Y~Z, not X~Y: Z joins X; Y finds Z taken.
        {"shared partner", {{{2, 95.f}}, {{2, 97.f}}, {}}, {{0, 2}}},
        {"two groups in reference order", {{{3, 91.f}}, {{2, 92.f}}, {}, {}}, {{0, 3}, {1, 2}}},
        {"nothing similar", {{}, {}, {}}, {}},
        {"no images", {}, {}},
        {"star", {{{1, 99.f}, {2, 98.f}, {3, 97.f}}, {{2, 99.f}}, {}, {}}, {{0, 1, 2, 3}}},
    };
    for (const auto& c : cases) {
        const auto groups = formGroups(c.neighbours);
        ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
        for (size_t g = 0; g < groups.size(); ++g) EXPECT_EQ(indexesOf(groups[g]), c.groups[g]) << c.name;
    }
}

TEST(Grouping, MembersCarryTheirSimilarityToTheReference) {
    // The reference gets 100. Each member keeps the value from the reference's own list, so image
    // 2 carries 93.25 from image 0 even though image 1 lists it at 99.
    const auto groups = formGroups({{{1, 91.5f}, {2, 93.25f}}, {{2, 99.f}}, {}});
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[0][0].similarity, 100.0f);
    EXPECT_EQ(groups[0][1].similarity, 91.5f);
    EXPECT_EQ(groups[0][2].similarity, 93.25f);
}

// Equal digests form a group, with members in index order, and a digest held by one image alone
// ({0xFF}) forms none. Groups are ordered by comparing digests byte by byte as unsigned values.
TEST(ExactGrouping, GroupsStandInUnsignedByteOrderOfTheirDigest) {
    const std::vector<std::vector<uint8_t>> digests = {
        {0x80, 0x00}, {0x7F, 0xFF}, {0x80, 0x00}, {0x01}, {0x7F, 0xFF}, {0x01, 0x00}, {0x01}, {0x01, 0x00}, {0xFF},
    };
    const auto groups = groupByDigest(digests);
    // {0x01} before {0x01, 0x00} (prefix first), 0x7F before 0x80 (unsigned).
    const std::vector<std::vector<uint64_t>> expected = {{3, 6}, {5, 7}, {1, 4}, {0, 2}};
    ASSERT_EQ(groups.size(), expected.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(indexesOf(groups[g]), expected[g]) << "group " << g;
        for (const auto& m : groups[g]) EXPECT_EQ(m.similarity, 100.0f);
    }
}

// Builds a file record from a path and a size; the two middle fields are zero in every case.
ResultFile file(const char* name, int32_t w, int32_t h) { return ResultFile{name, 0, 0, w, h}; }

// Each row turns on one flag. Name compares the file name without its folder, ignoring case but
// counting the extension. Ext ignores case and treats two names without an extension as equal.
// Dims compares width and height in order. Ori treats a square as landscape. For Asp, the row
// comments give the value each size reduces to, and a pair passes only when the values are equal
// or a height is zero.
TEST(PropertyFilters, EachFlagAlone) {
    enum Flag { Name, Ext, Dims, Ori, Asp };
    const struct {
        Flag flag;
        ResultFile a, b;
        bool passes;
    } cases[] = {
        {Name, file("x/IMG_1.JPG", 1, 1), file("y/img_1.jpg", 1, 1), true},
        {Name, file("x/img_1.jpg", 1, 1), file("y/img_2.jpg", 1, 1), false},
        {Name, file("x/img_1.jpg", 1, 1), file("y/img_1.png", 1, 1), false},
        {Ext, file("a.JPG", 1, 1), file("b.jpg", 1, 1), true},
        {Ext, file("a.jpg", 1, 1), file("b.jpeg", 1, 1), false},
        {Ext, file("a", 1, 1), file("b", 1, 1), true},
        {Dims, file("a", 640, 480), file("b", 640, 480), true},
        {Dims, file("a", 640, 480), file("b", 480, 640), false},
        {Ori, file("a", 500, 500), file("b", 800, 600), true},  // square counts as landscape
        {Ori, file("a", 600, 800), file("b", 800, 600), false},
        {Ori, file("a", 600, 800), file("b", 3, 4), true},
        {Asp, file("a", 1920, 1080), file("b", 1280, 720), true},  // 17 and 17
        {Asp, file("a", 1000, 750), file("b", 800, 600), true},    // 13 and 13
        {Asp, file("a", 1600, 900), file("b", 1600, 1000), false}, // 17 and 16
        {Asp, file("a", 1600, 900), file("b", 1600, 0), true},     // no height: passes
        {Asp, file("a", 2000000000, 1), file("b", 2000000000, 1), true},
    };
    for (const auto& c : cases) {
        SearchRequest r;
        r.sameName = c.flag == Name;
        r.sameExt = c.flag == Ext;
        r.sameDims = c.flag == Dims;
        r.sameOri = c.flag == Ori;
        r.sameAsp = c.flag == Asp;
        // The enum value prints as its number in the failure message.
        EXPECT_EQ(passesPropertyFilters(r, c.a, c.b), c.passes)
            << c.flag << ": " << c.a.path << " " << c.a.width << "x" << c.a.height << " / " << c.b.path;
    }
    // With no flag every pair passes.
    EXPECT_TRUE(passesPropertyFilters(SearchRequest{}, file("a.jpg", 1, 2), file("b.png", 3, 1)));
}

// distanceRadius gives the largest number of differing bits d whose similarity 100·(1 − d/bits)
// stays at or above the threshold. For 95 and 64 bits, d = 3 gives 95.3125 and 4 gives only 93.75,
// so the radius is 3. A threshold above 100 gives -1.
TEST(MultiIndexChoice, RadiusBlocksAndStrategy) {
    const struct {
        float threshold;
        uint64_t bits;
        int64_t radius;
    } radii[] = {
        {100.f, 64, 0}, {95.f, 64, 3},    {90.f, 256, 25}, {75.f, 64, 16}, {93.75f, 64, 4},
        {70.f, 10, 3},  {80.f, 10, 2},    {0.f, 64, 64},   {101.f, 64, -1}, {90.f, 0, 0},
    };
    for (const auto& c : radii)
        EXPECT_EQ(distanceRadius(c.threshold, c.bits), c.radius) << c.threshold << " " << c.bits;

    // In most rows indexBlockCount is the radius plus one; with r + 1 blocks, two hashes at most r
    // bits apart must agree exactly on at least one block. useMultiIndex also needs at least 20000
    // images and blocks longer than one bit; the row comments give each case's ratio.
    const struct {
        uint64_t bits;
        int64_t radius;
        uint64_t images;
        uint64_t blocks;
        bool index;
    } choices[] = {
        {64, 3, 1000000, 4, true},     // m / 2^16
        {64, 3, 20000, 4, true},
        {64, 3, 19999, 4, false},      // too few images
        {256, 25, 100000, 26, false},  // 26 / 2^9 is 5 %
        {256, 10, 100000, 11, true},   // 11 / 2^23
        {64, 64, 100000, 64, false},   // blocks of one bit
        {4096, 0, 50000, 128, true},   // ceil(B / 32) blocks, 2^min(32, 40)
        {0, 0, 100000, 0, false},
        {64, -1, 100000, 2, false},
    };
    for (const auto& c : choices) {
        EXPECT_EQ(indexBlockCount(c.bits, c.radius), c.blocks) << c.bits << " " << c.radius;
        EXPECT_EQ(useMultiIndex(c.bits, c.radius, c.images), c.index) << c.bits << " " << c.radius << " " << c.images;
    }
}

// Hash features of B bits in whole little-endian 64-bit words.
std::vector<uint8_t> hashBytes(const std::vector<uint64_t>& words) {
    // Copies the words' bytes as they lie in memory, eight per word.
    std::vector<uint8_t> out(words.size() * 8);
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

// The result is exactly n bits from w; for n of 64 or more every bit is flipped, which also avoids
// shifting by 64, a shift C++ leaves undefined.
uint64_t flipLowBits(uint64_t w, int n) { return n >= 64 ? ~w : w ^ ((uint64_t(1) << n) - 1); }

// Both strategies on the same features with a real 64-bit hash method.
std::vector<NeighbourList> compareAll(bool indexed, const std::vector<std::vector<uint8_t>>& features,
                                      float threshold) {
    // Hash size 8 is used for the 64-bit hashes that hashBytes builds here.
    const auto method = createAlgorithm("dhash", HashParams{8, 1});
    const uint64_t bits = method->bitCount();
    // The records are empty and no property flag is set, so only the distances decide which pairs
    // match.
    std::vector<ResultFile> files(features.size());
    const PropertyFilter filter(SearchRequest{}, files);
    std::vector<NeighbourList> out(features.size());
    if (indexed) {
        // The index is built with the radius taken from the same threshold, so every pair that
        // reaches the threshold lies inside it.
        const MultiIndex index(bits, distanceRadius(threshold, bits), features);
        MultiIndex::Query q;
        const IndexedComparison job{index, features, bits, threshold, filter};
        for (uint32_t a = 0; a < features.size(); ++a) compareOneIndexed(a, job, out[a], q);
    } else {
        // makeSignatures precomputes the per-image values that the method's mayMatch pre-filter
        // compares; TableMethod below shows that step.
        const auto signatures = makeSignatures(*method, features);
        const PairwiseComparison job{*method, features, signatures, threshold, filter};
        for (uint32_t a = 0; a < features.size(); ++a) compareOnePairwise(a, job, out[a]);
    }
    return out;
}

// Image 1 lies exactly r bits from image 0 and image 2 lies r + 1 bits away, so image 0 may list
// image 1 only. Images 1 and 2 differ in one bit, which is a match whenever the radius is at least
// 1.
TEST(Comparison, DistanceRIsAMatchAndRPlusOneIsNot) {
    const uint64_t base = 0x0123456789ABCDEFull;
    const struct {
        float threshold;
        int radius;
    } cases[] = {{95.f, 3}, {100.f, 0}, {90.f, 6}, {75.f, 16}};
    for (const bool indexed : {false, true}) {
        for (const auto& c : cases) {
            const std::vector<std::vector<uint8_t>> features = {
                hashBytes({base}), hashBytes({flipLowBits(base, c.radius)}), hashBytes({flipLowBits(base, c.radius + 1)})};
            const auto n = compareAll(indexed, features, c.threshold);
            const char* how = indexed ? "index" : "pairwise";
            ASSERT_EQ(n[0].size(), 1u) << how << " T=" << c.threshold;
            EXPECT_EQ(n[0][0].index, 1u) << how << " T=" << c.threshold;
            // For r = 3 this is 95.3125, the similarity of a 64-bit pair three bits apart.
            EXPECT_FLOAT_EQ(n[0][0].similarity, float((1.0 - c.radius / 64.0) * 100.0)) << how;
            // The two copies differ from each other in one bit.
            EXPECT_EQ(n[1].size(), c.radius >= 1 ? 1u : 0u) << how << " T=" << c.threshold;
        }
    }
}

// The expected map compares every hash stored for a with the first hash of k only, so the extra
// orientations take part on the querying side alone.
TEST(Comparison, IndexFindsWhatBruteForceFinds) {
    // Random 64-bit hashes with planted near copies, some with four stored
    // orientations; the index must return exactly the pairs within the radius.
    std::mt19937_64 rng(7);
    const int n = 3000;
    const float threshold = 90.f;
    const int64_t radius = distanceRadius(threshold, 64);
    std::vector<std::vector<uint64_t>> hashes(n);
    for (int i = 0; i < n; ++i) {
        // About a quarter of the images copy an earlier image's first hash with up to eight random
        // flips (a flip may repeat and cancel), so many pairs fall within the radius of 6 for 90
        // percent.
        if (i > 0 && rng() % 4 == 0) {
            uint64_t h = hashes[rng() % i][0];
            for (int f = int(rng() % 9); f > 0; --f) h ^= uint64_t(1) << (rng() % 64);
            hashes[i] = {h};
        } else {
            hashes[i] = {rng()};
        }
        // Every fifth image gets three more random words, making four stored orientations.
        if (i % 5 == 0) hashes[i].insert(hashes[i].end(), {rng(), rng(), rng()});
    }
    std::vector<std::vector<uint8_t>> features;
    for (const auto& h : hashes) features.push_back(hashBytes(h));
    // An emptied feature holds less than one whole hash.
    features[17].clear();  // no whole hash: neither queries nor is found

    const MultiIndex index(64, radius, features);
    MultiIndex::Query q;
    size_t pairs = 0;
    for (uint32_t a = 0; a < uint32_t(n); ++a) {
        // Both maps are keyed by image index, so the order of q.found does not matter; the size
        // check below catches repeats the map would merge.
        std::map<uint32_t, uint32_t> expected;
        if (a != 17)
            for (uint32_t k = a + 1; k < uint32_t(n); ++k) {
                if (k == 17) continue;
                // 65 is above any 64-bit distance, so it means that no hash has been compared yet.
                int best = 65;
                for (const uint64_t h : hashes[a]) best = std::min(best, std::popcount(h ^ hashes[k][0]));
                if (best <= radius) expected[k] = uint32_t(best);
            }
        index.query(a, features[a], q);
        const std::map<uint32_t, uint32_t> found(q.found.begin(), q.found.end());
        ASSERT_EQ(found, expected) << "image " << a;
        EXPECT_EQ(q.found.size(), found.size()) << "one entry per image";
        pairs += found.size();
    }
    EXPECT_GT(pairs, 500u);  // the planted copies were really there
}

// Each feature is a single word, so both strategies see one hash per image and must return
// identical lists, in the same order and with the same similarities, at three thresholds including
// 100.
TEST(Comparison, BothStrategiesAgreeWithOneOrientation) {
    std::mt19937_64 rng(11);
    std::vector<std::vector<uint8_t>> features;
    for (int i = 0; i < 400; ++i) {
        // Every third image starts from an earlier image's word; then every image gets up to seven
        // random flips.
        uint64_t h = i > 0 && i % 3 == 0 ? [&] {
            std::vector<uint8_t> prev = features[rng() % features.size()];
            uint64_t w;
            std::memcpy(&w, prev.data(), 8);
            return w;
        }() : rng();
        for (int f = int(rng() % 8); f > 0; --f) h ^= uint64_t(1) << (rng() % 64);
        features.push_back(hashBytes({h}));
    }
    for (const float t : {100.f, 95.f, 90.f}) {
        const auto p = compareAll(false, features, t);
        const auto x = compareAll(true, features, t);
        for (size_t a = 0; a < features.size(); ++a) {
            ASSERT_EQ(p[a].size(), x[a].size()) << "image " << a << " T=" << t;
            for (size_t i = 0; i < p[a].size(); ++i) {
                EXPECT_EQ(p[a][i].index, x[a][i].index);
                EXPECT_EQ(p[a][i].similarity, x[a][i].similarity);
            }
        }
    }
}

// A method whose features are one byte naming a row of a similarity table,
// with a pre-filter that can be switched on, to watch the call sequence.
class TableMethod : public Algorithm {
public:
    // table[i][j] is the similarity of the images whose feature bytes are i and j.
    std::vector<std::vector<float>> table;
    // When false, the image whose feature byte is 2 gets an empty signature.
    bool signatures = true;
    // Mutable, so that the const overrides can count their calls.
    mutable int mayMatchCalls = 0, compareCalls = 0;
    std::string_view name() const override { return "table"; }
    float defaultThreshold() const override { return 50.f; }
    float compare(FeatureView a, FeatureView b) const override {
        ++compareCalls;
        return table[a[0]][b[0]];
    }
    FeatureBytes signature(FeatureView f) const override {
        // The signature is one byte holding the feature byte's parity.
        return signatures || f[0] != 2 ? FeatureBytes{uint8_t(f[0] % 2)} : FeatureBytes{};
    }
    bool mayMatch(FeatureView sa, FeatureView sb, uint64_t, uint64_t, float) const override {
        ++mayMatchCalls;
        return sa[0] == sb[0];  // only images of equal parity can match
    }
};

// With threshold 85 only the pairs (0,2) at 90 and (1,3) at 95 qualify, and they are also the only
// pairs of equal parity, so the pre-filter passes exactly the pairs the table accepts.
TEST(Comparison, PairwisePreFilterAndPropertyFilter) {
    TableMethod m;
    m.table = {{100, 80, 90, 70}, {80, 100, 60, 95}, {90, 60, 100, 40}, {70, 95, 40, 100}};
    const std::vector<std::vector<uint8_t>> features = {{0}, {1}, {2}, {3}};
    std::vector<ResultFile> files = {file("a.jpg", 4, 3), file("b.jpg", 4, 3), file("c.png", 4, 3), file("d.jpg", 4, 3)};

    auto run = [&](const SearchRequest& r) {
        m.mayMatchCalls = m.compareCalls = 0;
        const PropertyFilter filter(r, files);
        const auto sigs = makeSignatures(m, features);
        std::vector<NeighbourList> out(4);
        const PairwiseComparison job{m, features, sigs, 85.f, filter};
        for (uint32_t a = 0; a < 4; ++a) compareOnePairwise(a, job, out[a]);
        return out;
    };
    auto n = run(SearchRequest{});
    // All six later pairs go through mayMatch before compare is called.
    EXPECT_EQ(m.mayMatchCalls, 6);
    EXPECT_EQ(m.compareCalls, 2);  // (0,2) and (1,3) share parity
    ASSERT_EQ(n[0].size(), 1u);
    EXPECT_EQ(n[0][0].index, 2u);
    ASSERT_EQ(n[1].size(), 1u);
    EXPECT_EQ(n[1][0].index, 3u);

    SearchRequest sameExt;
    sameExt.sameExt = true;
    // c.png differs in extension from the three .jpg files, so its three pairs are dropped before
    // mayMatch. That leaves 3 calls; (0,2) is lost and (1,3) is kept.
    n = run(sameExt);
    EXPECT_TRUE(n[0].empty());  // c.png is filtered out before the method is asked
    EXPECT_EQ(n[1].size(), 1u);
    EXPECT_EQ(m.mayMatchCalls, 3);

    m.signatures = false;  // one empty signature turns the pre-filter off
    // One empty signature makes makeSignatures return none at all, so all six pairs reach compare
    // and the 90 and 95 pairs are still found.
    EXPECT_TRUE(makeSignatures(m, features).empty());
    n = run(SearchRequest{});
    EXPECT_EQ(m.mayMatchCalls, 0);
    EXPECT_EQ(m.compareCalls, 6);
    EXPECT_EQ(n[0].size(), 1u);
}

}  // namespace
}  // namespace imagotwin
