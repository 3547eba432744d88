// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver's complex FFT: in place, radix 2, on 1-based interleaved
// arrays (entry 2k + 1 real, 2k + 2 imaginary part of value k; entry 0 unused).
#pragma once
#include <cstdint>

// A hot loop compiled twice, for AVX2 and for any x86-64, the loader picking
// one: only where GCC and the ELF loader's ifunc support it (not MinGW, not
// other processors), elsewhere the plain build. The loop's operation order
// is the same in both, so outputs do not depend on which one runs.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define KEMRO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KEMRO_VECTOR_CLONES
#endif

// X[k] = sum of x[n] e^(+i 6.2831852 k n / N), unscaled. N a power of two,
// 2 to 8192; data holds 2N + 1 floats.
void FftForward(float* data, uint32_t n);
// The same with the exponent negated; after FftForward it gives N times the input.
void FftInverse(float* data, uint32_t n);
