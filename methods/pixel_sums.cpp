// The pixel sums with packed 16-bit multiply-adds (pmaddwd), byte dot
// products (vpdpbusd) and sums of absolute differences (psadbw). Compilers
// turn the plain loops into packed 16-bit multiplies followed by widenings,
// several times slower, so the kernels are written out; the plain loops
// remain for other targets and for the ragged end of a row.
#include "methods/pixel_sums.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Set only for x86-64 with SSE2 under GCC or Clang, because the kernels rely on their target
// attributes and __builtin_cpu_supports. Without it only the plain loops are compiled, and bestIsa
// reports plain.
#define IMAGOTWIN_PIXEL_SUMS_X86 1
#include <immintrin.h>
#endif

namespace imagotwin::methods::pixelSums {

namespace {

// 64-bit running totals. A kernel fills only the fields its template flags select; the others stay
// 0.
struct Totals {
    uint64_t cross = 0, squaredDiff = 0;
};

// The plain loops: the definition every kernel must agree with.
template <bool Cross, bool Ssd>
void addPlain(const uint8_t* a, const uint8_t* b, size_t n, Totals& t) {
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = a[i], y = b[i];
        // Both x * y and (x - y)^2 lie in 0 ... 65025, so each term fits the unsigned 32-bit cast
        // before it widens into the 64-bit total.
        if constexpr (Cross) t.cross += uint32_t(x * y);
        if constexpr (Ssd) t.squaredDiff += uint32_t((x - y) * (x - y));
    }
}

uint64_t absDiffPlain(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t s = 0;
    // The difference is taken larger minus smaller, so it never goes negative on unsigned bytes.
    for (size_t i = 0; i < n; ++i) s += uint32_t(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
    return s;
}

#ifdef IMAGOTWIN_PIXEL_SUMS_X86

// The lanes of an accumulator take one product of at most 255^2 per byte
// pair between them; emptied into the 64-bit totals every 16 KiB (up to
// 32 KiB for the strips), they stay below 2^32 together.
constexpr size_t kFlushBytes = 16384;
// Bounds the accumulator arrays of the strip kernels; crossPerStrip checks strips against it
// before it picks one of them.
constexpr size_t kMaxStrips = 16;

// Two shuffle-and-add rounds leave the total of the four 32-bit lanes in lane 0, and that lane is
// returned. The total wraps modulo 2^32, which is why callers empty their accumulators well before
// that bound.
inline uint32_t lanesSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xb1));
    return uint32_t(_mm_cvtsi128_si32(v));
}

template <bool Cross, bool Ssd>
Totals windowSse2(const Window& w) {
    Totals t;
    const __m128i zero = _mm_setzero_si128();
    __m128i cross = zero, ssd = zero;
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        size_t x = 0;
        for (; x + 16 <= w.width; x += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + x));
            const __m128i aLo = _mm_unpacklo_epi8(va, zero), aHi = _mm_unpackhi_epi8(va, zero);
            const __m128i bLo = _mm_unpacklo_epi8(vb, zero), bHi = _mm_unpackhi_epi8(vb, zero);
            if constexpr (Cross)
                cross = _mm_add_epi32(cross, _mm_add_epi32(_mm_madd_epi16(aLo, bLo), _mm_madd_epi16(aHi, bHi)));
            if constexpr (Ssd) {
                const __m128i dLo = _mm_sub_epi16(aLo, bLo), dHi = _mm_sub_epi16(aHi, bHi);
                ssd = _mm_add_epi32(ssd, _mm_add_epi32(_mm_madd_epi16(dLo, dLo), _mm_madd_epi16(dHi, dHi)));
            }
            // pending grows by 16 per step, so the flush comes after exactly 16384 bytes: 16384 *
            // 65025 = 1,065,369,600, below 2^32 even when lanesSum adds all four lanes.
            if ((pending += 16) >= kFlushBytes) {
                t.cross += lanesSum(cross);
                t.squaredDiff += lanesSum(ssd);
                cross = ssd = zero;
                pending = 0;
            }
        }
        // The last width mod 16 columns of each row go straight into t through the plain loop.
        addPlain<Cross, Ssd>(ra + x, rb + x, w.width - x, t);
    }
    // The final partial chunk is emptied here; without it up to 16 KiB of products would be lost.
    t.cross += lanesSum(cross);
    t.squaredDiff += lanesSum(ssd);
    return t;
}

// Cross sums of consecutive strips, each strip's columns a whole number of
// vector steps wide.
void crossStripsSse2(const Window& w, size_t stripWidth, size_t strips, uint64_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[kMaxStrips];
    for (size_t k = 0; k < strips; ++k) acc[k] = zero;
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        for (size_t k = 0; k < strips; ++k)
            for (size_t x = k * stripWidth; x < (k + 1) * stripWidth; x += 16) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + x));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + x));
                acc[k] = _mm_add_epi32(acc[k], _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)),
                                                             _mm_madd_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero))));
            }
        // pending counts the bytes one strip's accumulator has taken, so it grows by stripWidth
        // per row. A row can push it to at most 16383 + 16384 bytes, about 2.13e9 in sum, still
        // below 2^32. There is no flush after the loop, so the last row always flushes.
        if ((pending += stripWidth) >= kFlushBytes || y + 1 == w.height) {
            for (size_t k = 0; k < strips; ++k) {
                out[k] += lanesSum(acc[k]);
                acc[k] = zero;
            }
            pending = 0;
        }
    }
}

// psadbw adds eight absolute differences into each 64-bit half, so these accumulators need no
// flushing; the half-fold at the end combines them.
uint64_t absDiffSse2(const uint8_t* a, const uint8_t* b, size_t n) {
    __m128i s = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        s = _mm_add_epi64(s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    return uint64_t(_mm_cvtsi128_si64(s)) + absDiffPlain(a + i, b + i, n - i);
}

// Adds the two 128-bit halves, then reuses the four-lane reduction, with the same 2^32 bound.
__attribute__((target("avx2"))) inline uint32_t lanesSum256(__m256i v) {
    return lanesSum(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Zero-extends 16 bytes into 16 words, the form the 256-bit pmaddwd takes.
__attribute__((target("avx2"))) inline __m256i widen16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

template <bool Cross, bool Ssd>
__attribute__((target("avx2"))) Totals windowAvx2(const Window& w) {
    Totals t;
    __m256i cross = _mm256_setzero_si256(), ssd = _mm256_setzero_si256();
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        size_t x = 0;
        for (; x + 32 <= w.width; x += 32) {
            const __m256i a0 = widen16(ra + x), a1 = widen16(ra + x + 16);
            const __m256i b0 = widen16(rb + x), b1 = widen16(rb + x + 16);
            if constexpr (Cross)
                cross = _mm256_add_epi32(cross, _mm256_add_epi32(_mm256_madd_epi16(a0, b0), _mm256_madd_epi16(a1, b1)));
            if constexpr (Ssd) {
                const __m256i d0 = _mm256_sub_epi16(a0, b0), d1 = _mm256_sub_epi16(a1, b1);
                ssd = _mm256_add_epi32(ssd, _mm256_add_epi32(_mm256_madd_epi16(d0, d0), _mm256_madd_epi16(d1, d1)));
            }
            if ((pending += 32) >= kFlushBytes) {
                t.cross += lanesSum256(cross);
                t.squaredDiff += lanesSum256(ssd);
                cross = ssd = _mm256_setzero_si256();
                pending = 0;
            }
        }
        addPlain<Cross, Ssd>(ra + x, rb + x, w.width - x, t);
    }
    t.cross += lanesSum256(cross);
    t.squaredDiff += lanesSum256(ssd);
    return t;
}

// The AVX2 form of crossStripsSse2; it needs stripWidth to be a multiple of 32 and keeps the same
// per-row flush.
__attribute__((target("avx2"))) void crossStripsAvx2(const Window& w, size_t stripWidth, size_t strips,
                                                     uint64_t* out) {
    __m256i acc[kMaxStrips];
    for (size_t k = 0; k < strips; ++k) acc[k] = _mm256_setzero_si256();
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        for (size_t k = 0; k < strips; ++k)
            for (size_t x = k * stripWidth; x < (k + 1) * stripWidth; x += 32)
                acc[k] = _mm256_add_epi32(acc[k], _mm256_add_epi32(_mm256_madd_epi16(widen16(ra + x), widen16(rb + x)),
                                                                   _mm256_madd_epi16(widen16(ra + x + 16), widen16(rb + x + 16))));
        if ((pending += stripWidth) >= kFlushBytes || y + 1 == w.height) {
            for (size_t k = 0; k < strips; ++k) {
                out[k] += lanesSum256(acc[k]);
                acc[k] = _mm256_setzero_si256();
            }
            pending = 0;
        }
    }
}

// MSSIM's block row, four strips of 32 columns, with the accumulators in
// named registers (the general kernel's array of them lives on the stack).
__attribute__((target("avx2"))) void crossFourStripsAvx2(const Window& w, uint64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i c0 = zero, c1 = zero, c2 = zero, c3 = zero;
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        c0 = _mm256_add_epi32(c0, _mm256_add_epi32(_mm256_madd_epi16(widen16(ra), widen16(rb)),
                                                   _mm256_madd_epi16(widen16(ra + 16), widen16(rb + 16))));
        c1 = _mm256_add_epi32(c1, _mm256_add_epi32(_mm256_madd_epi16(widen16(ra + 32), widen16(rb + 32)),
                                                   _mm256_madd_epi16(widen16(ra + 48), widen16(rb + 48))));
        c2 = _mm256_add_epi32(c2, _mm256_add_epi32(_mm256_madd_epi16(widen16(ra + 64), widen16(rb + 64)),
                                                   _mm256_madd_epi16(widen16(ra + 80), widen16(rb + 80))));
        c3 = _mm256_add_epi32(c3, _mm256_add_epi32(_mm256_madd_epi16(widen16(ra + 96), widen16(rb + 96)),
                                                   _mm256_madd_epi16(widen16(ra + 112), widen16(rb + 112))));
        if ((pending += 32) >= kFlushBytes || y + 1 == w.height) {
            out[0] += lanesSum256(c0);
            out[1] += lanesSum256(c1);
            out[2] += lanesSum256(c2);
            out[3] += lanesSum256(c3);
            c0 = c1 = c2 = c3 = zero;
            pending = 0;
        }
    }
}

// Two 256-bit psadbw sums feed four 64-bit lanes, which are folded twice into one before the plain
// loop adds the tail.
__attribute__((target("avx2"))) uint64_t absDiffAvx2(const uint8_t* a, const uint8_t* b, size_t n) {
    __m256i s = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        s = _mm256_add_epi64(s, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
    __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    h = _mm_add_epi64(h, _mm_unpackhi_epi64(h, h));
    return uint64_t(_mm_cvtsi128_si64(h)) + absDiffPlain(a + i, b + i, n - i);
}

// The byte dot product multiplies unsigned bytes by signed ones, four
// products into each 32-bit lane. a * b = a * (b - 128) + 128 * a: b moves
// into the signed range (b ^ 0x80) and the sum of a (psadbw) brings the
// 128 * a back. A lane takes at most 4 * 255 * 128 per step; emptied every
// 16 KiB it stays far from 2^31 either way.
#define IMAGOTWIN_VNNI __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni")))

// The dot lanes can be negative, because b - 128 is signed, so each 32-bit lane is sign-extended
// to 64 bits before adding.
IMAGOTWIN_VNNI inline int64_t signedLanesSum(__m256i v) {
    const __m256i q = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)),
                                       _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
    const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    return _mm_cvtsi128_si64(h) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(h, h));
}

// Adds the four 64-bit psadbw lanes, which never need flushing.
IMAGOTWIN_VNNI inline uint64_t wideLanesSum(__m256i v) {
    const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return uint64_t(_mm_cvtsi128_si64(h)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(h, h)));
}

IMAGOTWIN_VNNI inline __m256i load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Flipping the top bit turns the unsigned byte b into the signed byte b - 128: 200 becomes 72 and
// 10 becomes -118. vpdpbusd then adds four products a * (b - 128) into each 32-bit lane.
IMAGOTWIN_VNNI inline __m256i dotStep(__m256i acc, __m256i a, __m256i b) {
    return _mm256_dpbusd_epi32(acc, a, _mm256_xor_si256(b, _mm256_set1_epi8(char(0x80))));
}

// psadbw against zero yields the plain sum of each group of eight bytes of a, which is the 128 * a
// correction before scaling.
IMAGOTWIN_VNNI inline __m256i sumStep(__m256i acc, __m256i a) {
    return _mm256_add_epi64(acc, _mm256_sad_epu8(a, _mm256_setzero_si256()));
}

// The cross sum is Σ a * (b - 128) + 128 * Σ a. Four dot accumulators cover 128 bytes per step to
// keep independent dot products in flight, and the byte sums go to two 64-bit accumulators that
// are never flushed.
IMAGOTWIN_VNNI uint64_t crossVnni(const Window& w) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i d0 = zero, d1 = zero, d2 = zero, d3 = zero, s0 = zero, s1 = zero;
    int64_t dot = 0;
    Totals tail;
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        size_t x = 0;
        for (; x + 128 <= w.width; x += 128) {
            const __m256i a0 = load256(ra + x), a1 = load256(ra + x + 32);
            const __m256i a2 = load256(ra + x + 64), a3 = load256(ra + x + 96);
            d0 = dotStep(d0, a0, load256(rb + x));
            d1 = dotStep(d1, a1, load256(rb + x + 32));
            d2 = dotStep(d2, a2, load256(rb + x + 64));
            d3 = dotStep(d3, a3, load256(rb + x + 96));
            s0 = sumStep(sumStep(s0, a0), a1);
            s1 = sumStep(sumStep(s1, a2), a3);
            if ((pending += 128) >= kFlushBytes) {
                // pending counts bytes over all four accumulators. After 16384 bytes one lane of
                // their sum holds at most 2048 products, about 6.7e7 in magnitude, so the 32-bit
                // adds cannot wrap.
                dot += signedLanesSum(_mm256_add_epi32(_mm256_add_epi32(d0, d1), _mm256_add_epi32(d2, d3)));
                d0 = d1 = d2 = d3 = zero;
                pending = 0;
            }
        }
        // Columns that do not fill a 128-byte step go through d0 and s0 one 32-byte step at a
        // time.
        for (; x + 32 <= w.width; x += 32) {
            const __m256i a0 = load256(ra + x);
            d0 = dotStep(d0, a0, load256(rb + x));
            s0 = sumStep(s0, a0);
            if ((pending += 32) >= kFlushBytes) {
                dot += signedLanesSum(_mm256_add_epi32(_mm256_add_epi32(d0, d1), _mm256_add_epi32(d2, d3)));
                d0 = d1 = d2 = d3 = zero;
                pending = 0;
            }
        }
        // The tail already holds full products a * b, and its bytes are not in s0 or s1, so it
        // takes no 128 * a correction.
        addPlain<true, false>(ra + x, rb + x, w.width - x, tail);
    }
    dot += signedLanesSum(_mm256_add_epi32(_mm256_add_epi32(d0, d1), _mm256_add_epi32(d2, d3)));
    // With a = 3 and b = 5: 3 * (5 - 128) = -369, plus 128 * 3 = 384, gives 15.
    return uint64_t(dot + 128 * int64_t(wideLanesSum(_mm256_add_epi64(s0, s1)))) + tail.cross;
}

// MSSIM's block row: four strips of one vector step. Two accumulators per
// strip (even and odd rows) keep enough dot products in flight; every one
// is a named variable, as arrays of vectors would live on the stack.
IMAGOTWIN_VNNI void crossFourStripsVnni(const Window& w, uint64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i e0 = zero, e1 = zero, e2 = zero, e3 = zero, o0 = zero, o1 = zero, o2 = zero, o3 = zero;
    __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    int64_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    // Rows are taken in chunks of 8192: 4096 row pairs give each lane at most 4096 * 4 * 255 * 128
    // = 534,773,760, and the sum of the even and odd accumulators stays below 2^31.
    for (size_t y = 0; y < w.height;) {
        // A lane takes one step per row pair: 4096 pairs stay below 2^31.
        const size_t end = std::min(w.height, y + 8192);
        for (; y + 2 <= end; y += 2) {
            const uint8_t* ra = w.a + y * w.stride;
            const uint8_t* rb = w.b + y * w.stride;
            const __m256i a0 = load256(ra), a1 = load256(ra + 32), a2 = load256(ra + 64), a3 = load256(ra + 96);
            e0 = dotStep(e0, a0, load256(rb));
            e1 = dotStep(e1, a1, load256(rb + 32));
            e2 = dotStep(e2, a2, load256(rb + 64));
            e3 = dotStep(e3, a3, load256(rb + 96));
            ra += w.stride;
            rb += w.stride;
            const __m256i c0 = load256(ra), c1 = load256(ra + 32), c2 = load256(ra + 64), c3 = load256(ra + 96);
            o0 = dotStep(o0, c0, load256(rb));
            o1 = dotStep(o1, c1, load256(rb + 32));
            o2 = dotStep(o2, c2, load256(rb + 64));
            o3 = dotStep(o3, c3, load256(rb + 96));
            s0 = sumStep(sumStep(s0, a0), c0);
            s1 = sumStep(sumStep(s1, a1), c1);
            s2 = sumStep(sumStep(s2, a2), c2);
            s3 = sumStep(sumStep(s3, a3), c3);
        }
        // An odd row count leaves one row, which goes to the even accumulators only.
        if (y < end) {  // the last of an odd number of rows
            const uint8_t* ra = w.a + y * w.stride;
            const uint8_t* rb = w.b + y * w.stride;
            const __m256i a0 = load256(ra), a1 = load256(ra + 32), a2 = load256(ra + 64), a3 = load256(ra + 96);
            e0 = dotStep(e0, a0, load256(rb));
            e1 = dotStep(e1, a1, load256(rb + 32));
            e2 = dotStep(e2, a2, load256(rb + 64));
            e3 = dotStep(e3, a3, load256(rb + 96));
            s0 = sumStep(s0, a0);
            s1 = sumStep(s1, a1);
            s2 = sumStep(s2, a2);
            s3 = sumStep(s3, a3);
            ++y;
        }
        // Emptied after every chunk. The byte sums s0 ... s3 sit in 64-bit lanes and are kept to
        // the end.
        d0 += signedLanesSum(_mm256_add_epi32(e0, o0));
        d1 += signedLanesSum(_mm256_add_epi32(e1, o1));
        d2 += signedLanesSum(_mm256_add_epi32(e2, o2));
        d3 += signedLanesSum(_mm256_add_epi32(e3, o3));
        e0 = e1 = e2 = e3 = o0 = o1 = o2 = o3 = zero;
    }
    // out is assigned rather than added to, unlike the other strip kernels; crossPerStrip has
    // zeroed it either way.
    out[0] = uint64_t(d0 + 128 * int64_t(wideLanesSum(s0)));
    out[1] = uint64_t(d1 + 128 * int64_t(wideLanesSum(s1)));
    out[2] = uint64_t(d2 + 128 * int64_t(wideLanesSum(s2)));
    out[3] = uint64_t(d3 + 128 * int64_t(wideLanesSum(s3)));
}

// Cross sum, sums and sums of squares in one pass: a * a and b * b take the
// same shifted form as the cross products.
IMAGOTWIN_VNNI WindowStats statsVnni(const Window& w) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i c0 = zero, c1 = zero, qa0 = zero, qa1 = zero, qb0 = zero, qb1 = zero, sa = zero, sb = zero;
    int64_t cross = 0, sqA = 0, sqB = 0;
    Totals tail;
    uint64_t tailA = 0, tailB = 0, tailSqA = 0, tailSqB = 0;
    size_t pending = 0;
    for (size_t y = 0; y < w.height; ++y) {
        const uint8_t* ra = w.a + y * w.stride;
        const uint8_t* rb = w.b + y * w.stride;
        size_t x = 0;
        for (; x + 64 <= w.width; x += 64) {
            const __m256i a0 = load256(ra + x), a1 = load256(ra + x + 32);
            const __m256i b0 = load256(rb + x), b1 = load256(rb + x + 32);
            c0 = dotStep(c0, a0, b0);
            c1 = dotStep(c1, a1, b1);
            qa0 = dotStep(qa0, a0, a0);
            qa1 = dotStep(qa1, a1, a1);
            qb0 = dotStep(qb0, b0, b0);
            qb1 = dotStep(qb1, b1, b1);
            sa = sumStep(sumStep(sa, a0), a1);
            sb = sumStep(sumStep(sb, b0), b1);
            if ((pending += 64) >= kFlushBytes) {
                cross += signedLanesSum(_mm256_add_epi32(c0, c1));
                sqA += signedLanesSum(_mm256_add_epi32(qa0, qa1));
                sqB += signedLanesSum(_mm256_add_epi32(qb0, qb1));
                c0 = c1 = qa0 = qa1 = qb0 = qb1 = zero;
                pending = 0;
            }
        }
        for (; x + 32 <= w.width; x += 32) {
            const __m256i a0 = load256(ra + x), b0 = load256(rb + x);
            c0 = dotStep(c0, a0, b0);
            qa0 = dotStep(qa0, a0, a0);
            qb0 = dotStep(qb0, b0, b0);
            sa = sumStep(sa, a0);
            sb = sumStep(sb, b0);
            if ((pending += 32) >= kFlushBytes) {
                cross += signedLanesSum(_mm256_add_epi32(c0, c1));
                sqA += signedLanesSum(_mm256_add_epi32(qa0, qa1));
                sqB += signedLanesSum(_mm256_add_epi32(qb0, qb1));
                c0 = c1 = qa0 = qa1 = qb0 = qb1 = zero;
                pending = 0;
            }
        }
        // addPlain does not move x, so the loop below starts at the same column and adds the
        // tail's plain sums and squares.
        addPlain<true, false>(ra + x, rb + x, w.width - x, tail);
        for (; x < w.width; ++x) {
            tailA += ra[x];
            tailB += rb[x];
            tailSqA += uint32_t(ra[x] * ra[x]);
            tailSqB += uint32_t(rb[x] * rb[x]);
        }
    }
    cross += signedLanesSum(_mm256_add_epi32(c0, c1));
    sqA += signedLanesSum(_mm256_add_epi32(qa0, qa1));
    sqB += signedLanesSum(_mm256_add_epi32(qb0, qb1));
    const int64_t sumA = int64_t(wideLanesSum(sa)), sumB = int64_t(wideLanesSum(sb));
    WindowStats st;
    st.cross = uint64_t(cross + 128 * sumA) + tail.cross;
    st.sumA = uint64_t(sumA) + tailA;
    st.sumB = uint64_t(sumB) + tailB;
    st.sumSqA = uint64_t(sqA + 128 * sumA) + tailSqA;
    st.sumSqB = uint64_t(sqB + 128 * sumB) + tailSqB;
    return st;
}

#endif

}  // namespace

// Detected once, on the first call, in a function-local static. avx2 alone gives avx2; the VNNI
// kernels need all four AVX-512 features because their 256-bit dot product needs avx512vl. SSE2 is
// the floor, since the macro already requires it.
Isa bestIsa() {
#ifdef IMAGOTWIN_PIXEL_SUMS_X86
    static const Isa best = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2")) return Isa::sse2;
        const bool vnni = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni");
        return vnni ? Isa::avx512vnni : Isa::avx2;
    }();
    return best;
#else
    return Isa::plain;
#endif
}

namespace {

// The byte dot product speeds up only the products of two images; the
// differences of MSE and MAE keep the AVX2 kernels.
Isa withoutVnni(Isa isa) { return isa == Isa::avx512vnni ? Isa::avx2 : isa; }

// The byte dot product serves only pure cross sums. Any window that needs differences falls to
// AVX2 even when VNNI is asked for, and a plain ISA or a non-x86 build uses the row loops below.
template <bool Cross, bool Ssd>
Totals window(const Window& w, Isa isa) {
#ifdef IMAGOTWIN_PIXEL_SUMS_X86
    if (isa == Isa::avx512vnni && Cross && !Ssd) return {crossVnni(w), 0};
    if (isa == Isa::avx2 || isa == Isa::avx512vnni) return windowAvx2<Cross, Ssd>(w);
    if (isa == Isa::sse2) return windowSse2<Cross, Ssd>(w);
#endif
    Totals t;
    for (size_t y = 0; y < w.height; ++y) addPlain<Cross, Ssd>(w.a + y * w.stride, w.b + y * w.stride, w.width, t);
    return t;
}

// Any ISA other than plain takes the SSE2 psadbw path, which is present whenever the x86 kernels
// are compiled. Each row's last width mod 16 bytes go straight into s.
uint64_t sumOf(const uint8_t* p, size_t width, size_t height, size_t stride, Isa isa) {
    uint64_t s = 0;
#ifdef IMAGOTWIN_PIXEL_SUMS_X86
    if (isa != Isa::plain) {
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        for (size_t y = 0; y < height; ++y) {
            const uint8_t* row = p + y * stride;
            size_t x = 0;
            for (; x + 16 <= width; x += 16)
                acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), zero));
            for (; x < width; ++x) s += row[x];
        }
        acc = _mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc));
        return s + uint64_t(_mm_cvtsi128_si64(acc));
    }
#endif
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) s += p[y * stride + x];
    return s;
}

}  // namespace

// Ordered by what each needs: a processor with one has those before it.
bool available(Isa isa) { return int(isa) <= int(bestIsa()); }

// The n bytes are one row: width n, height 1, stride n.
uint64_t squaredDiff(const uint8_t* a, const uint8_t* b, size_t n, Isa isa) {
    return window<false, true>(Window{a, b, n, 1, n}, withoutVnni(isa)).squaredDiff;
}

uint64_t absDiff(const uint8_t* a, const uint8_t* b, size_t n, Isa isa) {
    isa = withoutVnni(isa);
#ifdef IMAGOTWIN_PIXEL_SUMS_X86
    if (isa == Isa::avx2) return absDiffAvx2(a, b, n);
    if (isa == Isa::sse2) return absDiffSse2(a, b, n);
#endif
    return absDiffPlain(a, b, n);
}

uint64_t cross(const Window& w, Isa isa) { return window<true, false>(w, isa).cross; }

// strips = width / stripWidth. Columns past the last whole strip are ignored, and stripWidth 0
// writes nothing, so out needs room for strips entries. For example, width 128 and stripWidth 32
// give 4 strips.
void crossPerStrip(const Window& w, size_t stripWidth, uint64_t* out, Isa isa) {
    const size_t strips = stripWidth ? w.width / stripWidth : 0;
    for (size_t k = 0; k < strips; ++k) out[k] = 0;
#ifdef IMAGOTWIN_PIXEL_SUMS_X86
    // A strip's lanes are emptied after the row that takes them to 16 KiB,
    // so a row of a strip must not be wider than that.
    const bool fits = strips <= kMaxStrips && stripWidth <= kFlushBytes;
    if (isa == Isa::avx512vnni) {
        // MSSIM's block row; any other split is a pass per strip below.
        if (stripWidth == 32 && strips == 4) return crossFourStripsVnni(w, out);
    } else {
        // The fixed four-strip kernel needs no fits check, since 4 ≤ 16 and 32 ≤ 16384.
        if (isa == Isa::avx2 && stripWidth == 32 && strips == 4) return crossFourStripsAvx2(w, out);
        if (fits && isa == Isa::avx2 && stripWidth % 32 == 0) return crossStripsAvx2(w, stripWidth, strips, out);
        if (fits && isa != Isa::plain && stripWidth % 16 == 0) return crossStripsSse2(w, stripWidth, strips, out);
    }
#endif
    // Any other split takes one window pass per strip with the requested ISA. Under VNNI that is
    // crossVnni, whose 32-byte loop serves narrow strips.
    for (size_t k = 0; k < strips; ++k)
        out[k] = window<true, false>(Window{w.a + k * stripWidth, w.b + k * stripWidth, stripWidth, w.height, w.stride},
                                     isa).cross;
}

WindowStats stats(const Window& w, Isa isa) {
#ifdef IMAGOTWIN_PIXEL_SUMS_X86
    if (isa == Isa::avx512vnni) return statsVnni(w);
#endif
    // Elsewhere three products over the same window, which the first pass
    // has brought into the cache.
    WindowStats st;
    st.cross = cross(w, isa);
    // A sum of squares is the cross sum of a window with itself.
    st.sumSqA = cross({w.a, w.a, w.width, w.height, w.stride}, isa);
    st.sumSqB = cross({w.b, w.b, w.width, w.height, w.stride}, isa);
    st.sumA = sumOf(w.a, w.width, w.height, w.stride, isa);
    st.sumB = sumOf(w.b, w.width, w.height, w.stride, isa);
    return st;
}

// These overloads run with the ISA detected for this processor.
uint64_t squaredDiff(const uint8_t* a, const uint8_t* b, size_t n) { return squaredDiff(a, b, n, bestIsa()); }
uint64_t absDiff(const uint8_t* a, const uint8_t* b, size_t n) { return absDiff(a, b, n, bestIsa()); }
uint64_t cross(const Window& w) { return cross(w, bestIsa()); }
void crossPerStrip(const Window& w, size_t stripWidth, uint64_t* out) { crossPerStrip(w, stripWidth, out, bestIsa()); }
WindowStats stats(const Window& w) { return stats(w, bestIsa()); }

}  // namespace imagotwin::methods::pixelSums
