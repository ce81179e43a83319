// The floating-point terms of the SSIM family's blocks, several blocks at a
// time: what a pair's block records give before any pixel is read, and the
// block scores once the cross sums are known.
//
//   ssimTerms::Records r;
//   ssimTerms::loadRecords(a.data() + 16384, b.data() + 16384, 16, r);
//   ssimTerms::Terms t;
//   ssimTerms::fromRecords(r, 16, ssimTerms::Area(32), t);
//   double s[4];
//   ssimTerms::scores(t, 0, cross, 4, ssimTerms::Area(32), s);  // blocks 0 to 3
//
// Every lane does the operations of the one-block formula in the same order,
// and IEEE operations give the same double in a vector lane as alone, so the
// values are those of the formula evaluated block by block. x86-64 builds use
// SSE2, and AVX when the processor has it; other targets one block at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace imagotwin::methods::ssimTerms {

constexpr double kC1 = 6.5025;   // (0.01 * 255)^2
constexpr double kC2 = 58.5225;  // (0.03 * 255)^2
constexpr size_t kMaxBlocks = 16;

// Division by the pixel count of a block. Both methods have a power of two
// there, whose inverse is exact; multiplying by an exact inverse rounds the
// same real number as dividing, so it gives the same double, only faster.
struct Area {
    explicit Area(int32_t w)
        : pixels(double(w) * double(w)), inverse(1.0 / pixels), exact(w > 0 && std::has_single_bit(uint32_t(w))) {}
    double per(double x) const { return exact ? x * inverse : x / pixels; }
    double pixels, inverse;
    bool exact;
};

// The lane widths the work comes in (see bestLanes below).
enum class Lanes { single, sse2, avx };

// The block records of a pair: sums and sums of squares of images A and B.
struct Records {
    double sumA[kMaxBlocks], sumB[kMaxBlocks], sumSqA[kMaxBlocks], sumSqB[kMaxBlocks];
};

// Records from the feature vectors: count 16-byte block records (sum, then
// sum of squares, unsigned 64-bit little-endian) of each image, converted to
// the nearest doubles as a plain conversion would.
void loadRecords(const uint8_t* recordsA, const uint8_t* recordsB, size_t count, Records& out);
void loadRecords(const uint8_t* recordsA, const uint8_t* recordsB, size_t count, Records& out, Lanes lanes);

// Per block: lum = 2 muA muB + C1; den = (varA + varB + C2) (muA^2 + muB^2 +
// C1); meanProduct = sumA sumB / w; bound = the SSIM the block reaches at
// most, lum / (muA^2 + muB^2 + C1) * (2 sqrt(varA varB) + C2) / (varA + varB
// + C2), with negative variances taken as 0. Sample variances over w - 1.
struct Terms {
    double lum[kMaxBlocks], den[kMaxBlocks], meanProduct[kMaxBlocks], bound[kMaxBlocks];
};

// The terms of blocks 0 to count - 1 (count at most kMaxBlocks).
void fromRecords(const Records& r, size_t count, const Area& area, Terms& out);

// The SSIM of blocks first to first + n - 1 (n at most 4) for their cross
// sums: lum (2 cov + C2) / den, cov = (cross - meanProduct) / (w - 1).
void scores(const Terms& t, size_t first, const double* cross, size_t n, const Area& area, double* out);

// The lane widths the terms come in. The functions above use the widest the
// processor has; the overloads below take one explicitly, so that tests can
// hold each against one block at a time.
Lanes bestLanes();
bool available(Lanes lanes);
void fromRecords(const Records& r, size_t count, const Area& area, Terms& out, Lanes lanes);
void scores(const Terms& t, size_t first, const double* cross, size_t n, const Area& area, double* out, Lanes lanes);

// One block, the definition the others follow.
inline double score(const Terms& t, size_t i, double cross, const Area& area) {
    const double cov = (cross - t.meanProduct[i]) / (area.pixels - 1);
    return t.lum[i] * (2 * cov + kC2) / t.den[i];
}

}  // namespace imagotwin::methods::ssimTerms
