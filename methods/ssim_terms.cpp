// The SSIM block terms: the lane code of ssim_terms_lanes.inc for one
// double at a time, for SSE2 and for AVX, and the choice among them.
#include "methods/ssim_terms.h"

#include <cmath>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Only GCC or Clang builds for x86-64 with SSE2 get the vector namespaces, the byte-to-double
// loader and the run-time choice, because these rely on intrinsics, the target attribute and
// __builtin_cpu_supports. Every other build runs one block at a time.
#define IMAGOTWIN_SSIM_TERMS_X86 1
#include <immintrin.h>
#endif

namespace imagotwin::methods::ssimTerms {

namespace single {
#define LANES_TARGET
using V = double;
// With V a plain double, the included lane code handles one block per call. The vector paths also
// call it for the blocks left over after their full lanes.
inline V load(const double* p) { return *p; }
inline void store(double* p, V v) { *p = v; }
inline V splat(double x) { return x; }
inline V root(V v) { return std::sqrt(v); }
// Negative variances become 0, as the bound in the header requires.
inline V atLeastZero(V v) { return v < 0.0 ? 0.0 : v; }
#include "methods/ssim_terms_lanes.inc"
#undef LANES_TARGET
}  // namespace single

#ifdef IMAGOTWIN_SSIM_TERMS_X86
namespace sse2 {
#define LANES_TARGET
using V = __m128d;
// Blocks handled per call of termsOfLanes and scoresOfLanes in this namespace.
constexpr size_t kLanes = 2;
inline V load(const double* p) { return _mm_loadu_pd(p); }
inline void store(double* p, V v) { _mm_storeu_pd(p, v); }
inline V splat(double x) { return _mm_set1_pd(x); }
inline V root(V v) { return _mm_sqrt_pd(v); }
// _mm_max_pd returns its second operand when either input is NaN, so with zero first a NaN lane
// keeps v, just as the scalar comparison does, and the lanes stay equal to the one-block values.
inline V atLeastZero(V v) { return _mm_max_pd(_mm_setzero_pd(), v); }  // 0 > v ? 0 : v
#include "methods/ssim_terms_lanes.inc"
#undef LANES_TARGET
}  // namespace sse2

namespace avx {
// The target attribute lets these functions use 256-bit instructions in a build whose baseline is
// SSE2. They may run only after bestLanes has found AVX.
#define LANES_TARGET __attribute__((target("avx")))
using V = __m256d;
constexpr size_t kLanes = 4;
LANES_TARGET inline V load(const double* p) { return _mm256_loadu_pd(p); }
LANES_TARGET inline void store(double* p, V v) { _mm256_storeu_pd(p, v); }
LANES_TARGET inline V splat(double x) { return _mm256_set1_pd(x); }
LANES_TARGET inline V root(V v) { return _mm256_sqrt_pd(v); }
LANES_TARGET inline V atLeastZero(V v) { return _mm256_max_pd(_mm256_setzero_pd(), v); }
#include "methods/ssim_terms_lanes.inc"

// The loop and the inlined lane code are compiled inside the AVX target. The count mod 4 blocks
// left over go one at a time: count 9 takes lanes at 0 and 4, then block 8 alone.
LANES_TARGET void fromRecords(const Records& r, size_t count, const Area& area, Terms& out) {
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) termsOfLanes(r, i, area, out);
    for (; i < count; ++i) single::termsOfLanes(r, i, area, out);
}

// This takes exactly four blocks; the dispatcher calls it only when n is 4.
LANES_TARGET void scores(const Terms& t, size_t first, const double* cross, const Area& area, double* out) {
    scoresOfLanes(t, first, cross, area, out);
}
#undef LANES_TARGET
}  // namespace avx

#endif

// The function-local static runs CPU detection once, with initialisation that is thread-safe.
// __builtin_cpu_init must come before __builtin_cpu_supports here, since the static can be
// initialised before the compiler's own CPU setup runs.
Lanes bestLanes() {
#ifdef IMAGOTWIN_SSIM_TERMS_X86
    static const Lanes best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") ? Lanes::avx : Lanes::sse2;
    }();
    return best;
#else
    return Lanes::single;
#endif
}

// This depends on the enum order single < sse2 < avx, with each wider set implying the narrower
// ones.
bool available(Lanes lanes) { return int(lanes) <= int(bestLanes()); }

namespace {

// Builds the value byte by byte, so the result does not depend on the host's byte order.
uint64_t littleEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

#ifdef IMAGOTWIN_SSIM_TERMS_X86
// Two unsigned 64-bit integers to the nearest doubles, without the branch
// of the scalar conversion: the high and low 32 bits go into the mantissas
// of 2^84 and 2^52, whose removal is exact, and the one rounding is that of
// the final sum.
inline __m128d toDoubles(__m128i v) {
    const __m128i low = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0xffffffff)),
                                     _mm_set1_epi64x(0x4330000000000000));  // 2^52 + low
    const __m128i high = _mm_or_si128(_mm_srli_epi64(v, 32), _mm_set1_epi64x(0x4530000000000000));  // 2^84 + high * 2^32
    const __m128d offset = _mm_castsi128_pd(_mm_set1_epi64x(0x4530000000100000));  // 2^84 + 2^52
    // Worked example: v = 2^32 + 5 gives high 1 and low 5. Then (2^84 + 2^32) - (2^84 + 2^52) =
    // 2^32 - 2^52 exactly, and adding 2^52 + 5 yields 2^32 + 5.
    return _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(high), offset), _mm_castsi128_pd(low));
}

// The records of one image: (sum, sumSq) pairs into two arrays.
void loadOneSide(const uint8_t* records, size_t count, double* sums, double* sumSqs) {
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        // Each 16-byte record is one block's (sum, sumSq) pair. unpacklo gathers the two blocks'
        // sums and unpackhi their sums of squares.
        const __m128d first = toDoubles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(records + 16 * i)));
        const __m128d second = toDoubles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(records + 16 * i + 16)));
        _mm_storeu_pd(sums + i, _mm_unpacklo_pd(first, second));
        _mm_storeu_pd(sumSqs + i, _mm_unpackhi_pd(first, second));
    }
    // This takes the last record when count is odd.
    for (; i < count; ++i) {
        sums[i] = double(littleEndian64(records + 16 * i));
        sumSqs[i] = double(littleEndian64(records + 16 * i + 8));
    }
}
#endif

}  // namespace

void loadRecords(const uint8_t* recordsA, const uint8_t* recordsB, size_t count, Records& out, Lanes lanes) {
#ifdef IMAGOTWIN_SSIM_TERMS_X86
    // Both vector widths share this SSE2 loader; the conversion has no AVX form.
    if (lanes != Lanes::single) {
        loadOneSide(recordsA, count, out.sumA, out.sumSqA);
        loadOneSide(recordsB, count, out.sumB, out.sumSqB);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        out.sumA[i] = double(littleEndian64(recordsA + 16 * i));
        out.sumSqA[i] = double(littleEndian64(recordsA + 16 * i + 8));
        out.sumB[i] = double(littleEndian64(recordsB + 16 * i));
        out.sumSqB[i] = double(littleEndian64(recordsB + 16 * i + 8));
    }
}

void loadRecords(const uint8_t* recordsA, const uint8_t* recordsB, size_t count, Records& out) {
    loadRecords(recordsA, recordsB, count, out, bestLanes());
}

void fromRecords(const Records& r, size_t count, const Area& area, Terms& out, Lanes lanes) {
    size_t i = 0;
#ifdef IMAGOTWIN_SSIM_TERMS_X86
    // The AVX path returns here and finishes its own leftover blocks.
    if (lanes == Lanes::avx) return avx::fromRecords(r, count, area, out);
    if (lanes == Lanes::sse2)
        for (; i + sse2::kLanes <= count; i += sse2::kLanes) sse2::termsOfLanes(r, i, area, out);
#endif
    for (; i < count; ++i) single::termsOfLanes(r, i, area, out);
}

void scores(const Terms& t, size_t first, const double* cross, size_t n, const Area& area, double* out, Lanes lanes) {
    size_t i = 0;
#ifdef IMAGOTWIN_SSIM_TERMS_X86
    // AVX is used only for a full row of four blocks. With n = 3, blocks first and first + 1 go as
    // an SSE2 pair and the third goes alone.
    if (lanes == Lanes::avx && n == avx::kLanes) return avx::scores(t, first, cross, area, out);
    if (lanes != Lanes::single)
        for (; i + sse2::kLanes <= n; i += sse2::kLanes) sse2::scoresOfLanes(t, first + i, cross + i, area, out + i);
#endif
    for (; i < n; ++i) out[i] = score(t, first + i, cross[i], area);
}

void fromRecords(const Records& r, size_t count, const Area& area, Terms& out) {
    fromRecords(r, count, area, out, bestLanes());
}

void scores(const Terms& t, size_t first, const double* cross, size_t n, const Area& area, double* out) {
    scores(t, first, cross, n, area, out, bestLanes());
}

}  // namespace imagotwin::methods::ssimTerms
