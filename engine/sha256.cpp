/*
 * Computes SHA-256 by buffering input into 64-byte blocks and passing whole runs of blocks to one
 * of two compression routines, chosen once per object in the constructor. One routine is portable
 * scalar code; the other uses the x86 SHA instructions and is picked only when CPUID reports them.
 * Both take the eight-word state and a count of contiguous blocks, so update can pass long runs
 * straight from the caller's data. finish pads the tail, appends the bit length and writes the
 * state out big-endian; it does not reset the state.
 */
#include "engine/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define IMAGOTWIN_SHA_X86 1
#endif

namespace imagotwin {

namespace {

// Sixty-four round constants, one added per round. The hardware routine loads them four at a time
// with _mm_load_si128, an aligned load, which is why the table is aligned to 16 bytes.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Only ever called with n from 2 to 25; an n of 0 would shift by 32, which is undefined for a
// 32-bit value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compressPortable(uint32_t state[8], const uint8_t* p, size_t count) {
    // Processes count consecutive 64-byte blocks, each starting from the state the previous one
    // left.
    for (; count > 0; --count, p += 64) {
        uint32_t w[64];
        // The first 16 schedule words are the block read as big-endian 32-bit words.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
                   uint32_t(p[4 * i + 3]);
        // Each remaining word needs words i-2, i-7, i-15 and i-16, so the words must be filled
        // strictly in ascending order.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                kRound[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g, g = f, f = e, e = d + t1;
            d = c, c = b, b = a, a = t1 + t2;
        }
        // Adding the working variables into the state, rather than replacing it, is what chains
        // this block to the next.
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

#ifdef IMAGOTWIN_SHA_X86
// The SHA extensions keep the state as the two halves ABEF and CDGH and run
// two rounds per instruction; the message schedule advances four words at a
// time with sha256msg1/msg2.
__attribute__((target("sha,sse4.1"))) void compressHardware(uint32_t state[8], const uint8_t* p,
                                                             size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The state is stored as ABCD EFGH; these shuffles and the alignr and blend below regroup it
    // into the ABEF and CDGH halves the instructions work on.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);      // CDGH

    for (; count > 0; --count, p += 64) {
        // Kept so they can be added back after the 64 rounds, as the portable routine adds a to h
        // into the state.
        const __m128i saved0 = s0, saved1 = s1;
        __m128i w[4];
        // byteSwap puts each message word in big-endian order, giving the same 16 words as the
        // shift-built w[0..15] of the portable routine.
        for (int g = 0; g < 4; ++g)
            w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), byteSwap);
#pragma GCC unroll 16
        // Sixteen groups of four rounds. w is a ring of four vectors holding the last 16 schedule
        // words, and group g uses slot g & 3. From group 4 on, that slot is overwritten with words
        // 4g to 4g+3, computed from the other three slots and its own old content.
        for (int g = 0; g < 16; ++g) {
            if (g >= 4) {
                __m128i t = _mm_sha256msg1_epu32(w[g & 3], w[(g - 3) & 3]);
                t = _mm_add_epi32(t, _mm_alignr_epi8(w[(g - 1) & 3], w[(g - 2) & 3], 4));
                w[g & 3] = _mm_sha256msg2_epu32(t, w[(g - 1) & 3]);
            }
            __m128i m = _mm_add_epi32(w[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
            // Each sha256rnds2 runs two rounds on the low two lanes of m. The shuffle brings lanes
            // 2 and 3 down for the next two rounds, and s0 and s1 swap roles between the calls.
            s1 = _mm_sha256rnds2_epu32(s1, s0, m);
            m = _mm_shuffle_epi32(m, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, m);
        }
        s0 = _mm_add_epi32(s0, saved0);
        s1 = _mm_add_epi32(s1, saved1);
    }

    tmp = _mm_shuffle_epi32(s0, 0x1B);  // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);   // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(tmp, s1, 0xF0));  // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(s1, tmp, 8));     // HGFE
}

// Both CPUID leaves must exist before their feature bits are read; if either is missing, the
// portable routine is used. SSSE3 is required too, because the hardware routine byte-swaps with
// _mm_shuffle_epi8.
bool detectHardware() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse41 = (c & bit_SSE4_1) != 0, ssse3 = (c & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse41 && ssse3 && (b & (1u << 29)) != 0;
}
#endif

}  // namespace

bool Sha256::hardwareAvailable() {
#ifdef IMAGOTWIN_SHA_X86
    // Detection runs once, on the first call. C++ makes the initialisation of this static
    // thread-safe, so workers may call it concurrently.
    static const bool available = detectHardware();
    return available;
#else
    return false;
#endif
}

// Best and Hardware both take the hardware routine when it exists. Only Portable forces the scalar
// one, so the two can be compared on a machine that has the instructions.
Sha256::Sha256(Engine engine) : compress_(compressPortable) {
#ifdef IMAGOTWIN_SHA_X86
    if (engine != Engine::Portable && hardwareAvailable()) compress_ = compressHardware;
#else
    (void)engine;
#endif
    std::memcpy(state_, kInitial, sizeof state_);
}

void Sha256::update(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    total_ += length;
    // A partly filled buffer is topped up first, and only a full 64-byte buffer is compressed.
    // Example: with 40 bytes buffered and 100 passed, 24 bytes complete the buffer, which is
    // compressed. Of the 76 left, one block is compressed straight from the caller's data and 12
    // bytes are buffered.
    if (buffered_ > 0) {
        const size_t take = length < 64 - buffered_ ? length : 64 - buffered_;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take, p += take, length -= take;
        if (buffered_ < 64) return;
        compress_(state_, buffer_, 1);
        buffered_ = 0;
    }
    // Whole blocks are compressed directly from the caller's data without copying.
    if (length >= 64) {
        compress_(state_, p, length / 64);
        p += length & ~size_t(63);
        length &= 63;
    }
    if (length > 0) {
        std::memcpy(buffer_, p, length);
        buffered_ = length;
    }
}

Sha256Digest Sha256::finish() {
    const uint64_t bits = total_ * 8;
    uint8_t tail[128] = {};
    std::memcpy(tail, buffer_, buffered_);
    tail[buffered_] = 0x80;
    // The 0x80 marker and the 8-byte length must fit after the buffered bytes. With 55 bytes
    // buffered, the marker goes at 55 and the length at 56..63, so one block is enough. With 56,
    // there is no room for the length, so a second block is used and the length lands at 120..127.
    // The zero-initialised tail supplies the padding.
    const size_t blocks = buffered_ < 56 ? 1 : 2;
    // Stores the bit count big-endian in the last eight bytes of the final block.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    compress_(state_, tail, blocks);
    Sha256Digest out;
    // The digest is the eight state words, each written most significant byte first.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) out[4 * i + k] = uint8_t(state_[i] >> (24 - 8 * k));
    return out;
}

Sha256Digest sha256(const void* data, size_t length) {
    // One-shot form for data held in a single buffer, using the default engine.
    Sha256 h;
    h.update(data, length);
    return h.finish();
}

}  // namespace imagotwin
