/*
 * Implements similar-mode comparison. A property filter, built once per search, tests each pair by
 * name, extension, size, orientation and aspect. Image a is compared either pairwise against every
 * later image, optionally pre-tested by signatures, or through a MultiIndex that measures only
 * later images sharing a bucket with a. Both paths fill per-image neighbour lists of later
 * indices, which formGroups turns greedily into groups headed by the lowest untaken index.
 * distanceRadius, indexBlockCount and useMultiIndex fix the radius and the block count, and choose
 * the path.
 */
#include "engine/grouping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/ascii.h"

namespace imagotwin {

// Feature bytes are copied into uint64_t words with memcpy, so bit positions follow byte order
// only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "hash words are stored little-endian");

namespace {

std::string foldAscii(const std::filesystem::path& p) {
    // Only ASCII letters fold: converting to a narrow code page first would
    // turn distinct names of other scripts into the same '?' string.
    std::string out;
    for (const auto c : p.native()) {
        // The cast to the unsigned code-unit type keeps a signed char byte above 0x7F from passing
        // as ASCII.
        const auto u = static_cast<std::make_unsigned_t<std::remove_const_t<decltype(c)>>>(c);
        if (u < 0x80) {
            out.push_back(char(asciiLower(c)));
        } else {
            // Keep every other code unit distinct and unchanged.
            for (size_t i = 0; i < sizeof(c); ++i) out.push_back(char(uint8_t(u >> (8 * i))));
        }
    }
    return out;
}

}  // namespace

PropertyFilter::PropertyFilter(const SearchRequest& r, const std::vector<ResultFile>& files)
    : sameName_(r.sameName), sameExt_(r.sameExt), sameDims_(r.sameDims), sameOri_(r.sameOri),
      sameAsp_(r.sameAsp), active_(r.sameName || r.sameExt || r.sameDims || r.sameOri || r.sameAsp) {
    // With no flag set, keys_ stays empty and passes answers true without reading it.
    if (!active_) return;
    keys_.reserve(files.size());
    for (const auto& f : files) {
        Keys k;
        if (sameName_) k.name = foldAscii(f.path.filename());
        if (sameExt_) k.ext = foldAscii(f.path.extension());
        // Width and height are always stored; only the text keys depend on their flags.
        k.width = f.width;
        k.height = f.height;
        keys_.push_back(std::move(k));
    }
}

bool PropertyFilter::passes(size_t a, size_t b) const {
    if (!active_) return true;
    const Keys& x = keys_[a];
    const Keys& y = keys_[b];
    if (sameName_ && x.name != y.name) return false;
    if (sameExt_ && x.ext != y.ext) return false;
    if (sameDims_ && (x.width != y.width || x.height != y.height)) return false;
    // Square images count like landscape ones here, so a square never matches a portrait.
    if (sameOri_ && ((x.width < x.height) != (y.width < y.height))) return false;
    // Aspect compares floor(10 * w / h). 1920x1080 and 1280x720 both give 17, while 1024x768 gives
    // 13. When either height is 0 the test is skipped.
    if (sameAsp_ && x.height > 0 && y.height > 0 &&
        int64_t(10) * x.width / x.height != int64_t(10) * y.width / y.height)
        return false;
    return true;
}

bool passesPropertyFilters(const SearchRequest& request, const ResultFile& a, const ResultFile& b) {
    // A two-file filter applies the same key rules as the comparison loops.
    const PropertyFilter filter(request, {a, b});
    return filter.passes(0, 1);
}

int64_t distanceRadius(float threshold, uint64_t bits) {
    if (bits == 0) return 0;
    // The 1e-6 absorbs rounding. Example: threshold 90 with 10 bits gives (1 - 0.9) * 10 =
    // 0.9999999999999998, which floors to 0 without the epsilon and to 1 with it. Threshold 101
    // with 64 bits gives -1.
    return int64_t(std::floor((1.0 - double(threshold) / 100.0) * double(bits) + 1e-6));
}

uint64_t indexBlockCount(uint64_t bits, int64_t radius) {
    // Example: 64 bits with radius 6 gives max(7, 2) = 7 blocks. A negative radius is clamped to
    // -1, so ceil(B / 32) blocks remain, and there are never more blocks than bits.
    const uint64_t wanted = std::max<uint64_t>(uint64_t(std::max<int64_t>(radius, -1) + 1), (bits + 31) / 32);
    return std::min(bits, wanted);
}

bool useMultiIndex(uint64_t bits, int64_t radius, uint64_t images) {
    if (bits == 0 || radius < 0 || images < 2) return false;
    const uint64_t m = indexBlockCount(bits, radius);
    if (images < 20000 || m == 0) return false;
    // Each block holds about B / m bits, so the share estimates the fraction of images a query
    // meets. Example: 64 bits, radius 6: m = 7, 64 / 7 = 9, and 7 / 512 ≈ 0.0137, so the index is
    // used.
    const double share = double(m) / std::ldexp(1.0, int(std::min<uint64_t>(bits / m, 40)));
    return share <= 0.02;
}

// ---------------------------------------------------------------------------
// MultiIndex

MultiIndex::MultiIndex(uint64_t bits, int64_t radius, const std::vector<std::vector<uint8_t>>& features)
    : bits_(bits), radius_(radius), words_((bits + 63) / 64), blocks_(indexBlockCount(bits, radius)) {
    const size_t n = features.size();
    // Example: 20000 images give 2^15 buckets; the count never falls below 2^10 or exceeds 2^26.
    bucketBits_ = 10;
    while (bucketBits_ < 26 && (uint64_t(1) << bucketBits_) < n) ++bucketBits_;
    const size_t buckets = size_t(1) << bucketBits_;
    const size_t hashBytes = words_ * 8;

    blockStart_.resize(blocks_ + 1);
    // Blocks split the bits as evenly as integer division allows. Example: 64 bits in 7 blocks
    // start at 0, 9, 18, 27, 36, 45, 54 and end at 64.
    for (uint64_t j = 0; j <= blocks_; ++j) blockStart_[j] = j * bits_ / blocks_;

    base_.assign(n * words_, 0);
    std::vector<uint8_t> present(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // Features shorter than one whole hash stay zero in base_ and never enter a bucket.
        if (features[i].size() < hashBytes) continue;
        std::memcpy(&base_[i * words_], features[i].data(), hashBytes);
        present[i] = 1;
    }

    offsets_.resize(blocks_);
    ids_.resize(blocks_);
    std::vector<uint32_t> next;
    for (uint64_t j = 0; j < blocks_; ++j) {
        auto& offset = offsets_[j];
        offset.assign(buckets + 1, 0);
        // Counting sort per block: the counts are shifted by one and summed into start offsets,
        // then the ids are placed. Because i runs upward, the ids within a bucket stand ascending,
        // which the upper_bound in query relies on.
        for (size_t i = 0; i < n; ++i)
            if (present[i]) ++offset[bucketOf(blockValue(&base_[i * words_], j)) + 1];
        for (size_t b = 0; b < buckets; ++b) offset[b + 1] += offset[b];
        auto& ids = ids_[j];
        ids.resize(offset[buckets]);
        next.assign(offset.begin(), offset.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (present[i]) ids[next[bucketOf(blockValue(&base_[i * words_], j))]++] = uint32_t(i);
    }
}

uint64_t MultiIndex::blockValue(const uint64_t* hash, uint64_t block) const {
    const uint64_t lo = blockStart_[block], width = blockStart_[block + 1] - lo;
    const size_t word = size_t(lo / 64);
    const unsigned shift = unsigned(lo % 64);
    uint64_t v = hash[word] >> shift;
    // A block that straddles a word boundary takes its high bits from the next word.
    if (shift + width > 64) v |= hash[word + 1] << (64 - shift);
    // The mask keeps the low width bits; a 64-bit width is excluded because shifting by 64 is
    // undefined.
    return width >= 64 ? v : v & ((uint64_t(1) << width) - 1);
}

size_t MultiIndex::bucketOf(uint64_t value) const {
    // The top bucketBits_ bits of the product pick the bucket. Equal block values always land in
    // one bucket, though different values may share one too.
    return size_t((value * 0x9E3779B97F4A7C15ull) >> (64 - bucketBits_));
}

uint32_t MultiIndex::distance(const uint64_t* x, const uint64_t* y) const {
    uint32_t d = 0;
    for (size_t w = 0; w < words_; ++w) d += uint32_t(std::popcount(x[w] ^ y[w]));
    return d;
}

size_t MultiIndex::memoryBytes() const {
    size_t bytes = base_.size() * sizeof(uint64_t);
    for (const auto& o : offsets_) bytes += o.size() * sizeof(uint32_t);
    for (const auto& i : ids_) bytes += i.size() * sizeof(uint32_t);
    return bytes;
}

uint64_t MultiIndex::query(uint32_t a, std::span<const uint8_t> featuresOfA, Query& q) const {
    q.found.clear();
    const size_t hashBytes = words_ * 8;
    // An image without a whole hash finds nothing.
    if (featuresOfA.size() < hashBytes) return 0;
    q.hash.resize(words_);
    uint64_t visited = 0;
    // Each whole hash in featuresOfA is looked up in turn, so the same later image can be met more
    // than once.
    for (size_t at = 0; at + hashBytes <= featuresOfA.size(); at += hashBytes) {
        std::memcpy(q.hash.data(), featuresOfA.data() + at, hashBytes);
        for (uint64_t j = 0; j < blocks_; ++j) {
            const size_t b = bucketOf(blockValue(q.hash.data(), j));
            const uint32_t* first = ids_[j].data() + offsets_[j][b];
            const uint32_t* last = ids_[j].data() + offsets_[j][b + 1];
            // Ids stand in ascending order within a bucket; only later images count.
            for (const uint32_t* p = std::upper_bound(first, last, a); p != last; ++p) {
                ++visited;
                const uint32_t d = distance(&base_[size_t(*p) * words_], q.hash.data());
                // A shared bucket does not prove an equal block value, so the full distance
                // decides.
                if (int64_t(d) <= radius_) q.found.emplace_back(*p, d);
            }
        }
    }
    // Sorting (image, distance) pairs and keeping the first of each image leaves its smallest
    // distance.
    std::sort(q.found.begin(), q.found.end());
    q.found.erase(std::unique(q.found.begin(), q.found.end(),
                              [](const auto& x, const auto& y) { return x.first == y.first; }),
                  q.found.end());
    return visited;
}

uint64_t compareOneIndexed(uint32_t a, const IndexedComparison& job, NeighbourList& out,
                           MultiIndex::Query& scratch) {
    const uint64_t visited = job.index.query(a, job.features[a], scratch);
    for (const auto& [k, d] : scratch.found) {
        // Example: d = 6 of 64 bits gives (1 - 6 / 64) * 100 = 90.625.
        const double s = std::clamp((1.0 - double(d) / double(job.bits)) * 100.0, 0.0, 100.0);
        // found is ascending, so out stays sorted by index.
        if (float(s) >= job.threshold && job.filter.passes(a, k)) out.push_back({k, float(s)});
    }
    return visited;
}

// ---------------------------------------------------------------------------
// Pairwise

std::vector<FeatureBytes> makeSignatures(const Algorithm& method,
                                         const std::vector<std::vector<uint8_t>>& features) {
    std::vector<FeatureBytes> signatures;
    signatures.reserve(features.size());
    for (const auto& f : features) {
        FeatureBytes s = method.signature(f);
        // One empty signature turns the pre-test off for every image, since compareOnePairwise
        // checks only whether signatures is empty.
        if (s.empty()) return {};
        signatures.push_back(std::move(s));
    }
    return signatures;
}

void compareOnePairwise(uint32_t a, const PairwiseComparison& job, NeighbourList& out) {
    const auto& features = job.features;
    const bool prefilter = !job.signatures.empty();
    const FeatureView fa = features[a];
    // Only later images are compared, so each pair is measured once, from its lower index.
    for (size_t k = size_t(a) + 1; k < features.size(); ++k) {
        if (!job.filter.passes(a, k)) continue;
        // The signature pre-test can reject a pair before compareAtLeast runs.
        if (prefilter &&
            !job.method.mayMatch(job.signatures[a], job.signatures[k], fa.size(), features[k].size(), job.threshold))
            continue;
        const float x = job.method.compareAtLeast(fa, features[k], job.threshold);
        if (x >= job.threshold) out.push_back({uint32_t(k), x});
    }
}

// ---------------------------------------------------------------------------
// Grouping

std::vector<std::vector<GroupMember>> formGroups(const std::vector<NeighbourList>& neighbours) {
    std::vector<std::vector<GroupMember>> groups;
    std::vector<uint8_t> visited(neighbours.size(), 0);
    std::vector<GroupMember> group;
    for (size_t j = 0; j < neighbours.size(); ++j) {
        if (visited[j]) continue;
        // The head of a group carries similarity 100.
        group.assign(1, GroupMember{j, 100.0f});
        for (const auto& n : neighbours[j])
            if (!visited[n.index]) group.push_back({n.index, n.similarity});
        if (group.size() >= 2) {
            for (const auto& m : group) visited[m.index] = 1;
            groups.push_back(group);
        }
        // A head whose neighbours were all taken is marked as well; since lists point only
        // forward, no later image could pull it in.
        visited[j] = 1;
    }
    return groups;
}

}  // namespace imagotwin
