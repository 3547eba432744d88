// Magnitudes and display bars as the receiver's displays compute them.
#pragma once
#include <cmath>

// |re + i im|: squares summed in long double, root in double.
inline double Magnitude(float re, float im) {
  return std::sqrt(static_cast<double>(static_cast<long double>(re) * re + static_cast<long double>(im) * im));
}
// A display bar of v >= 0 pixels truncated toward zero; lengths beyond
// `limit` draw the same as `limit`, so they are cut there.
inline int BarLength(long double v, int limit) { return v < limit ? static_cast<int>(v) : limit; }
