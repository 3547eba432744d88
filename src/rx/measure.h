// SPDX-License-Identifier: GPL-3.0-or-later
// Magnitudes and display bars as the receiver's displays compute them.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstring>

// The receiver sums squares in the x87's extended precision (a 64-bit
// significand), the long double of x86. Where long double is binary128
// (arm64), each such sum is rounded to 64 bits, to nearest even, so that
// every platform decides on the same bits. A product of two floats needs
// 48 bits: it is exact in either.
inline long double Extended(long double x) {
#if LDBL_MANT_DIG == 64
  return x;
#elif LDBL_MANT_DIG == 113
  static_assert(sizeof(long double) == 16 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "binary128 as on arm64");
  constexpr int drop = 113 - 64;  // low significand bits dropped
  unsigned __int128 bits;
  std::memcpy(&bits, &x, sizeof bits);
  const unsigned __int128 one = 1, low = bits & ((one << drop) - 1), half = one << (drop - 1);
  bits -= low;
  if (low > half || (low == half && ((bits >> drop) & 1))) bits += one << drop;  // a carry moves into the exponent
  std::memcpy(&x, &bits, sizeof bits);
  return x;
#else
#error "the receiver's sums need a long double of 64 significand bits (x86) or binary128"
#endif
}

// |re + i im|: squares summed in extended precision, root in double.
inline double Magnitude(float re, float im) {
  return std::sqrt(static_cast<double>(Extended(static_cast<long double>(re) * re + static_cast<long double>(im) * im)));
}
// A display bar of v >= 0 pixels truncated toward zero; lengths beyond
// `limit` draw the same as `limit`, so they are cut there.
inline int BarLength(long double v, int limit) { return v < limit ? static_cast<int>(v) : limit; }
