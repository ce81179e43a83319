// Exact integer sums over two grey byte arrays: the only per-pair pixel work
// of MSE, MAE and the SSIM family.
//
//   uint64_t ssd = pixelSums::squaredDiff(a.data(), b.data(), 1024);
//   pixelSums::Window w{a.data() + origin, b.data() + origin, 32, 32, 128};
//   uint64_t cross = pixelSums::cross(w);
//
// Every function returns the same integer as the plain loop over the bytes
// (tests hold them against it); only the speed depends on the CPU. x86-64
// builds use SSE2, AVX2 when the processor has it, and the AVX-512 byte dot
// product (VNNI) when it has that (chosen once at run time); other targets
// run the plain loops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagotwin::methods::pixelSums {

// Sum over i < n of (a[i] - b[i])^2.
uint64_t squaredDiff(const uint8_t* a, const uint8_t* b, size_t n);

// Sum over i < n of |a[i] - b[i]|.
uint64_t absDiff(const uint8_t* a, const uint8_t* b, size_t n);

// A width x height window of two images with the same row stride (bytes).
struct Window {
    const uint8_t* a;
    const uint8_t* b;
    size_t width, height, stride;
};

// Sum over the window of a * b.
uint64_t cross(const Window& w);

// The cross sums of the strips of stripWidth columns that make up the
// window's width: out[k] sums columns k * stripWidth up to (k + 1) * stripWidth.
// One pass for the blocks of a block row.
void crossPerStrip(const Window& w, size_t stripWidth, uint64_t* out);

// Everything the window's pixels tell about both images: the cross sum, and
// the sum and the sum of squares of each side.
struct WindowStats {
    uint64_t cross = 0, sumA = 0, sumB = 0, sumSqA = 0, sumSqB = 0;
};
WindowStats stats(const Window& w);

// The instruction sets the sums come in. The functions above use the best one
// the processor has; the overloads below take one explicitly, so that tests
// and benchmarks can hold each against the plain loop.
enum class Isa { plain, sse2, avx2, avx512vnni };
Isa bestIsa();
bool available(Isa isa);
uint64_t squaredDiff(const uint8_t* a, const uint8_t* b, size_t n, Isa isa);
uint64_t absDiff(const uint8_t* a, const uint8_t* b, size_t n, Isa isa);
uint64_t cross(const Window& w, Isa isa);
void crossPerStrip(const Window& w, size_t stripWidth, uint64_t* out, Isa isa);
WindowStats stats(const Window& w, Isa isa);

}  // namespace imagotwin::methods::pixelSums
