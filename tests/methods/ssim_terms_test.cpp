/*
 * Checks the ssimTerms routines against a scalar one-block reference written here, for single,
 * SSE2 and AVX lane widths. loadRecords reads per-block sums and sums of squares from byte arrays
 * into a Records struct of doubles. fromRecords derives each block's lum, den, meanProduct and
 * bound from them for a given Area. scores combines those Terms with cross sums into block scores,
 * and the tests call the three routines in that order. Results are compared bit for bit, so every
 * lane width must round exactly as the reference does. Lane widths that available reports missing
 * are skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "methods/ssim_terms.h"
#include "common/test_images.h"

using namespace imagotwin::methods;
using imagotwin::testing::Lcg;

namespace {

// The terms of one block as the first implementation wrote them.
struct OneBlock {
    // One field per Terms array, so each can be compared with its counterpart.
    double lum, den, meanProduct, bound;
};

// Means divide by w × w pixels and variances by w × w − 1; for w = 32 these are 1024 and 1023. The
// order of operations is part of the expectation, since results are compared as exact bit
// patterns.
OneBlock oneBlock(double sumA, double sumB, double sumSqA, double sumSqB, int w) {
    const double c1 = 6.5025, c2 = 58.5225, wpx = double(w) * double(w);
    const double muA = sumA / wpx, muB = sumB / wpx;
    const double varA = (sumSqA - sumA * sumA / wpx) / (wpx - 1), varB = (sumSqB - sumB * sumB / wpx) / (wpx - 1);
    OneBlock o;
    o.lum = 2 * muA * muB + c1;
    o.den = (varA + varB + c2) * (muA * muA + muB * muB + c1);
    o.meanProduct = sumA * sumB / wpx;
    // Bound is the score with the covariance replaced by the root of the product of the variances.
    // Negative variances are clamped to zero only inside the root.
    o.bound = ((2 * muA * muB + c1) / (muA * muA + muB * muB + c1)) *
              ((2 * std::sqrt(std::max(varA, 0.0) * std::max(varB, 0.0)) + c2) / (varA + varB + c2));
    return o;
}

// The covariance is the cross sum minus meanProduct, over w × w − 1; the score is lum × (2·cov +
// 58.5225) / den, where 58.5225 is the same c2 as in oneBlock.
double oneScore(const OneBlock& o, double cross, int w) {
    const double wpx = double(w) * double(w);
    const double cov = (cross - o.meanProduct) / (wpx - 1);
    return o.lum * (2 * cov + 58.5225) / o.den;
}

// Compares exact bits, so +0 and −0 differ and a NaN never equals anything; callers accept NaN
// pairs separately through isnan.
bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// All three widths are listed; each test skips those that ssimTerms::available rejects on this
// CPU.
const ssimTerms::Lanes kLanes[] = {ssimTerms::Lanes::single, ssimTerms::Lanes::sse2, ssimTerms::Lanes::avx};
const char* lanesName(ssimTerms::Lanes l) {
    return l == ssimTerms::Lanes::single ? "single" : l == ssimTerms::Lanes::sse2 ? "sse2" : "avx";
}

}  // namespace

// Every lane width gives the one-block doubles bit for bit: for records of
// real blocks, flat and extreme blocks, records that cannot be a block's
// (negative variance, sums near 2^64), block sizes whose area has an exact
// inverse and one without, and block counts that end between two vectors.
TEST(SsimTerms, EveryLaneWidthGivesTheOneBlockValues) {
    struct Case {
        const char* name;
        int w;
        double sumA, sumB, sumSqA, sumSqB;  // block 0; later blocks vary around it
        bool vary;
    } cases[] = {
        {"MSSIM photo blocks", 32, 130000, 120000, 19000000, 16500000, true},
        {"SSIM photo block", 256, 8.3e6, 7.9e6, 1.2e9, 1.05e9, true},
        {"black against white", 32, 0, 1024 * 255, 0, 1024.0 * 255 * 255, false},
        {"same flat grey", 32, 1024 * 90, 1024 * 90, 1024 * 8100, 1024 * 8100, false},
        {"variance below zero", 32, 100000, 100000, 10, 10, true},
        {"sums near 2^64", 32, 1.8e19, 3.0, 1.8e19, 9.0, true},
        {"area without an exact inverse", 24, 60000, 70000, 9000000, 11000000, true},
    };
    for (const Case& c : cases) {
        ssimTerms::Records r;
        Lcg rng(7);
        // When vary is set, f ranges from 0.7 to 1.3; it scales A up and B down, and sumSqA gets
        // an extra factor of up to 1.1, so neighbouring blocks differ. Otherwise every block
        // repeats block 0.
        for (size_t i = 0; i < ssimTerms::kMaxBlocks; ++i) {
            const double f = c.vary ? 1.0 + double(rng.range(-300, 300)) / 1000.0 : 1.0;
            r.sumA[i] = c.sumA * f;
            r.sumB[i] = c.sumB / f;
            r.sumSqA[i] = c.sumSqA * f * f * (c.vary ? 1.0 + double(rng.range(0, 100)) / 1000.0 : 1.0);
            r.sumSqB[i] = c.sumSqB / (f * f);
        }
        // One Area per block size serves all lane widths and counts.
        const ssimTerms::Area area(c.w);
        for (ssimTerms::Lanes lanes : kLanes) {
            if (!ssimTerms::available(lanes)) continue;
            for (size_t count : {size_t(1), size_t(3), size_t(16)}) {
                ssimTerms::Terms t;
                // Only the first count blocks are read and checked, so a wide lane width must not
                // let the tail beyond count change the checked values.
                ssimTerms::fromRecords(r, count, area, t, lanes);
                for (size_t i = 0; i < count; ++i) {
                    const std::string where = std::string(c.name) + ", " + lanesName(lanes) + ", count " +
                                              std::to_string(count) + ", block " + std::to_string(i);
                    const OneBlock o = oneBlock(r.sumA[i], r.sumB[i], r.sumSqA[i], r.sumSqB[i], c.w);
                    EXPECT_TRUE(same(t.lum[i], o.lum)) << where << ": " << t.lum[i] << " vs " << o.lum;
                    EXPECT_TRUE(same(t.den[i], o.den)) << where << ": " << t.den[i] << " vs " << o.den;
                    EXPECT_TRUE(same(t.meanProduct[i], o.meanProduct)) << where;
                    // A NaN bound is accepted when the reference is NaN too, because NaN bit
                    // patterns need not match.
                    EXPECT_TRUE(same(t.bound[i], o.bound) || (std::isnan(t.bound[i]) && std::isnan(o.bound)))
                        << where << ": " << t.bound[i] << " vs " << o.bound;
                }
                // The scores of up to four blocks for cross sums from none to
                // the largest a block of this size holds.
                for (size_t n = 1; n <= std::min<size_t>(4, count); ++n) {
                    // The second cross value is 0.9 × the case's sumSqA for block 0, and 123456789
                    // is an arbitrary middle value.
                    const double cross[4] = {0.0, c.sumSqA * 0.9, double(c.w) * c.w * 65025.0, 123456789.0};
                    double got[4];
                    // The second argument 0 matches the reference, which scores blocks 0 to n − 1
                    // from cross[0] to cross[n − 1].
                    ssimTerms::scores(t, 0, cross, n, area, got, lanes);
                    for (size_t k = 0; k < n; ++k) {
                        const double expected =
                            oneScore(oneBlock(r.sumA[k], r.sumB[k], r.sumSqA[k], r.sumSqB[k], c.w), cross[k], c.w);
                        EXPECT_TRUE(same(got[k], expected) || (std::isnan(got[k]) && std::isnan(expected)))
                            << c.name << ", " << lanesName(lanes) << ", scores of " << n << ", block " << k << ": "
                            << got[k] << " vs " << expected;
                    }
                }
            }
        }
    }
}

// Records become the nearest doubles, as a plain conversion gives them, also
// where a double cannot hold the integer and in the top bit.
TEST(SsimTerms, RecordsConvertAsPlainConversions) {
    // The values include integers above 2^53 that a double cannot hold exactly, values around 2^32
    // and 2^63, and the all-ones value, so rounding of large and top-bit values is covered.
    const uint64_t values[] = {0, 1, 1024ull * 255 * 255, 0xffffffffull, 0x100000000ull, (1ull << 53) + 1,
                               (1ull << 53) + 3, 0x0123456789abcdefull, (1ull << 63) - 1, 1ull << 63,
                               0xfffffffffffff7ffull, ~0ull};
    const size_t n = std::size(values);
    // Each block takes 16 bytes per side: two 8-byte words, sum then sum of squares.
    std::vector<uint8_t> bytesA(16 * ssimTerms::kMaxBlocks), bytesB(bytesA.size());
    // Words are written least significant byte first. Side B starts five values further on the
    // list than side A, so the two sides differ.
    for (size_t k = 0; k < 2 * ssimTerms::kMaxBlocks; ++k)
        for (int byte = 0; byte < 8; ++byte) {
            bytesA[8 * k + size_t(byte)] = uint8_t(values[k % n] >> (8 * byte));
            bytesB[8 * k + size_t(byte)] = uint8_t(values[(k + 5) % n] >> (8 * byte));
        }
    for (ssimTerms::Lanes lanes : kLanes) {
        if (!ssimTerms::available(lanes)) continue;
        for (size_t count : {size_t(1), size_t(3), size_t(16)}) {
            ssimTerms::Records r;
            ssimTerms::loadRecords(bytesA.data(), bytesB.data(), count, r, lanes);
            for (size_t i = 0; i < count; ++i) {
                const std::string where = std::string(lanesName(lanes)) + ", count " + std::to_string(count) +
                                          ", block " + std::to_string(i);
                // Block i reads words 2i and 2i + 1. For example, block 1 gets sumA = values[2],
                // sumSqA = values[3], sumB = values[7] and sumSqB = values[8].
                EXPECT_TRUE(same(r.sumA[i], double(values[(2 * i) % n]))) << where;
                EXPECT_TRUE(same(r.sumSqA[i], double(values[(2 * i + 1) % n]))) << where;
                EXPECT_TRUE(same(r.sumB[i], double(values[(2 * i + 5) % n]))) << where;
                EXPECT_TRUE(same(r.sumSqB[i], double(values[(2 * i + 6) % n]))) << where;
            }
        }
    }
}
