// Similar-mode comparison and grouping: the property filters, the distance
// radius of a bit-hash threshold, the choice between all-pairs comparison and
// the multi-index, the two forms of the per-image comparison step, and the
// greedy grouping around the lowest index.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/search_types.h"
#include "methods/algorithm.h"

namespace imagotwin {

// A later image that matches the owner of a neighbour list.
struct Neighbour {
    uint32_t index;
    float similarity;
};
using NeighbourList = std::vector<Neighbour>;

// true when the pair may be compared under the request's same-name,
// same-extension, same-size, same-orientation and same-aspect flags. Names
// and extensions are compared with ASCII letters folded to lower case.
bool passesPropertyFilters(const SearchRequest& request, const ResultFile& a, const ResultFile& b);

// passesPropertyFilters with the per-file text prepared once, for the
// comparison loops.
class PropertyFilter {
public:
    PropertyFilter(const SearchRequest& request, const std::vector<ResultFile>& files);
    bool active() const { return active_; }
    bool passes(size_t a, size_t b) const;

private:
    struct Keys {
        std::string name, ext;
        int32_t width, height;
    };
    bool sameName_, sameExt_, sameDims_, sameOri_, sameAsp_, active_;
    std::vector<Keys> keys_;
    friend bool passesPropertyFilters(const SearchRequest&, const ResultFile&, const ResultFile&);
};

// Largest Hamming distance that still reaches threshold:
// floor((1 - threshold / 100) * bits + 1e-6); 0 when bits is 0. Negative when
// no distance can reach the threshold.
int64_t distanceRadius(float threshold, uint64_t bits);

// Number of blocks of the multi-index: min(B, max(R + 1, ceil(B / 32))).
uint64_t indexBlockCount(uint64_t bits, int64_t radius);

// true when the multi-index pays: bit hashes, at least 20,000 images and an
// estimated candidate share m / 2^min(floor(B / m), 40) of at most 2 %.
bool useMultiIndex(uint64_t bits, int64_t radius, uint64_t images);

// Multi-index hash table over the base hash of every image: m blocks of the
// hash bits, 2^k buckets per block, so that a query meets only images that
// agree with it exactly on at least one block. Any two hashes within radius R
// share a block when m >= R + 1 (pigeonhole), so no match is missed.
class MultiIndex {
public:
    // Scratch space of one querying thread.
    struct Query {
        std::vector<uint64_t> hash;
        std::vector<std::pair<uint32_t, uint32_t>> found;  // (image, distance)
    };

    // Enters the first whole hash of every image; images whose features are
    // shorter than one hash are left out.
    MultiIndex(uint64_t bits, int64_t radius, const std::vector<std::vector<uint8_t>>& features);

    // Fills q.found with the later images (index > a) whose base hash lies
    // within the radius of any whole hash among featuresOfA, in ascending
    // index, each with its smallest distance. Returns the number of
    // candidates (later images met in a bucket) whose distance was measured.
    uint64_t query(uint32_t a, std::span<const uint8_t> featuresOfA, Query& q) const;

    uint64_t blockCount() const { return blocks_; }
    unsigned bucketBits() const { return bucketBits_; }
    size_t memoryBytes() const;

private:
    uint64_t blockValue(const uint64_t* hash, uint64_t block) const;
    size_t bucketOf(uint64_t value) const;
    uint32_t distance(const uint64_t* x, const uint64_t* y) const;

    uint64_t bits_;
    int64_t radius_;
    size_t words_;
    uint64_t blocks_;
    unsigned bucketBits_;
    std::vector<uint64_t> blockStart_;  // blocks_ + 1 bit positions
    std::vector<uint64_t> base_;        // words_ words per image
    std::vector<std::vector<uint32_t>> offsets_;  // per block: 2^k + 1
    std::vector<std::vector<uint32_t>> ids_;      // per block: images, ascending per bucket
};

// What every comparison step of a search through the multi-index shares.
struct IndexedComparison {
    const MultiIndex& index;
    const std::vector<std::vector<uint8_t>>& features;
    uint64_t bits;  // of one hash
    float threshold;
    const PropertyFilter& filter;
};

// One comparison step for image a with the multi-index: similarity
// (1 - d / B) * 100 of every candidate within the radius, kept when it
// reaches threshold and the property filter passes.
// Returns the candidates visited.
uint64_t compareOneIndexed(uint32_t a, const IndexedComparison& job, NeighbourList& out,
                           MultiIndex::Query& scratch);

// Signatures for the pairwise pre-filter; empty when any image's signature is
// empty (the pre-filter is then off).
std::vector<FeatureBytes> makeSignatures(const Algorithm& method,
                                         const std::vector<std::vector<uint8_t>>& features);

// What every pairwise comparison step of a search shares.
struct PairwiseComparison {
    const Algorithm& method;
    const std::vector<std::vector<uint8_t>>& features;
    const std::vector<FeatureBytes>& signatures;  // empty: no pre-test
    float threshold;
    const PropertyFilter& filter;
};

// One pairwise comparison step for image a against every later image.
void compareOnePairwise(uint32_t a, const PairwiseComparison& job, NeighbourList& out);

// Greedy groups: each image not yet taken heads a group with its neighbours
// that are not yet taken; groups of one are dropped. Groups come out in
// ascending order of their reference.
std::vector<std::vector<GroupMember>> formGroups(const std::vector<NeighbourList>& neighbours);

}  // namespace imagotwin
