// The SSIM block terms: the lane code of ssim_terms_lanes.inc for one
// double at a time, for SSE2 and for AVX, and the choice among them.
#include "methods/ssim_terms.h"

#include <cmath>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define IMAGOTWIN_SSIM_TERMS_X86 1
#include <immintrin.h>
#endif

namespace imagotwin::methods::ssimTerms {

namespace single {
using V = double;
constexpr size_t kLanes = 1;
inline V load(const double* p) { return *p; }
inline void store(double* p, V v) { *p = v; }
inline V splat(double x) { return x; }
inline V root(V v) { return std::sqrt(v); }
inline V atLeastZero(V v) { return v < 0.0 ? 0.0 : v; }
#include "methods/ssim_terms_lanes.inc"
}  // namespace single

#ifdef IMAGOTWIN_SSIM_TERMS_X86
namespace sse2 {
using V = __m128d;
constexpr size_t kLanes = 2;
inline V load(const double* p) { return _mm_loadu_pd(p); }
inline void store(double* p, V v) { _mm_storeu_pd(p, v); }
inline V splat(double x) { return _mm_set1_pd(x); }
inline V root(V v) { return _mm_sqrt_pd(v); }
inline V atLeastZero(V v) { return _mm_max_pd(_mm_setzero_pd(), v); }  // 0 > v ? 0 : v
#include "methods/ssim_terms_lanes.inc"
}  // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx")
namespace avx {
using V = __m256d;
constexpr size_t kLanes = 4;
inline V load(const double* p) { return _mm256_loadu_pd(p); }
inline void store(double* p, V v) { _mm256_storeu_pd(p, v); }
inline V splat(double x) { return _mm256_set1_pd(x); }
inline V root(V v) { return _mm256_sqrt_pd(v); }
inline V atLeastZero(V v) { return _mm256_max_pd(_mm256_setzero_pd(), v); }
#include "methods/ssim_terms_lanes.inc"

void fromRecords(const Records& r, size_t count, const Area& area, Terms& out) {
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) termsOfLanes(r, i, area, out);
    for (; i < count; ++i) single::termsOfLanes(r, i, area, out);
}

void scores(const Terms& t, size_t first, const double* cross, const Area& area, double* out) {
    scoresOfLanes(t, first, cross, area, out);
}
}  // namespace avx
#pragma GCC pop_options

#endif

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

bool available(Lanes lanes) { return int(lanes) <= int(bestLanes()); }

void fromRecords(const Records& r, size_t count, const Area& area, Terms& out, Lanes lanes) {
    size_t i = 0;
#ifdef IMAGOTWIN_SSIM_TERMS_X86
    if (lanes == Lanes::avx) return avx::fromRecords(r, count, area, out);
    if (lanes == Lanes::sse2)
        for (; i + sse2::kLanes <= count; i += sse2::kLanes) sse2::termsOfLanes(r, i, area, out);
#endif
    for (; i < count; ++i) single::termsOfLanes(r, i, area, out);
}

void scores(const Terms& t, size_t first, const double* cross, size_t n, const Area& area, double* out, Lanes lanes) {
    size_t i = 0;
#ifdef IMAGOTWIN_SSIM_TERMS_X86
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
