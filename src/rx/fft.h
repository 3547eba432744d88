// The receiver's complex FFT: in place, radix 2, on 1-based interleaved
// arrays (entry 2k + 1 real, 2k + 2 imaginary part of value k; entry 0 unused).
#pragma once
#include <cstdint>

// X[k] = sum of x[n] e^(+i 6.2831852 k n / N), unscaled. N a power of two,
// 2 to 8192; data holds 2N + 1 floats.
void FftForward(float* data, uint32_t n);
// The same with the exponent negated; after FftForward it gives N times the input.
void FftInverse(float* data, uint32_t n);
