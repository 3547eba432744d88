// SPDX-License-Identifier: GPL-3.0-or-later
// Decimation in time with a single-precision twiddle recurrence: two sines per
// stage. Every stored value is a float; each right-hand side is evaluated in
// double and rounded once.
#include "rx/fft.h"

#include <cmath>

namespace {
constexpr uint32_t MaxPoints = 8192;  // the receive transform at speed 1

// The twiddle factors of a stage depend only on its span mmax and the
// direction, not on the transform's size, so every stage of every size the
// receiver uses comes from one table, built once with the recurrence: stage
// mmax (2, 4, ... MaxPoints) starts at entry mmax / 2 - 1 and has mmax / 2
// factors.
struct Twiddles {
  float Re[2][MaxPoints], Im[2][MaxPoints];  // [0] forward, [1] inverse
};

Twiddles BuildTwiddles() {
  Twiddles t{};
  for (int dir = 0; dir < 2; ++dir) {
    const double sign = dir == 0 ? +1.0 : -1.0;
    for (uint32_t mmax = 2; mmax <= MaxPoints; mmax *= 2) {
      // The double nearest 6.2831852, divided in long double (exact: mmax is a power of two).
      const float theta = static_cast<float>(sign * static_cast<long double>(6.2831852) / mmax);
      float wtemp = static_cast<float>(std::sin(0.5 * theta));
      const float wpr = static_cast<float>(-2.0 * wtemp * wtemp);
      const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
      float wr = 1.0f, wi = 0.0f;
      for (uint32_t k = 0; k < mmax / 2; ++k) {
        t.Re[dir][mmax / 2 - 1 + k] = wr;
        t.Im[dir][mmax / 2 - 1 + k] = wi;
        wtemp = wr;
        wr = static_cast<float>((static_cast<double>(wr) * wpr - static_cast<double>(wi) * wpi) + wr);
        wi = static_cast<float>((static_cast<double>(wi) * wpr + static_cast<double>(wtemp) * wpi) + wi);
      }
    }
  }
  return t;
}

// The bit-reversal permutation of each size 2^k (k = 1..13): value v of the
// transform's input is value Index[k][v] of the caller's array. Fixed
// arrays: building it on the first transform allocates nothing, so no
// receiver's run does.
struct BitReversal {
  uint16_t Index[14][MaxPoints];
};

BitReversal BuildBitReversal() {
  BitReversal b{};
  for (uint32_t k = 1; (1u << k) <= MaxPoints; ++k) {
    for (uint32_t v = 0; v < (1u << k); ++v) {
      uint32_t r = 0;
      for (uint32_t bit = 0; bit < k; ++bit) r |= ((v >> bit) & 1u) << (k - 1 - bit);
      b.Index[k][v] = static_cast<uint16_t>(r);
    }
  }
  return b;
}

// One butterfly: value a and its partner b with the factor (tr, ti).
inline void Butterfly(float& ar, float& ai, float& br, float& bi, float tr, float ti) {
  const double r = tr, q = ti;
  const float tempr = static_cast<float>(r * br - q * static_cast<double>(bi));
  const float tempi = static_cast<float>(r * bi + q * static_cast<double>(br));
  const double xr = ar, xi = ai;
  br = static_cast<float>(xr - tempr);
  bi = static_cast<float>(xi - tempi);
  ar = static_cast<float>(xr + tempr);
  ai = static_cast<float>(xi + tempi);
}

// A stage of span s over `count` values: value i and its partner i + s,
// factors from entry s - 1 of (r, q); nothing when count <= s.
inline void Stage(float* re, float* im, uint32_t count, uint32_t s, const float* r, const float* q) {
  for (uint32_t i = 0; i + s < count; i += 2 * s) {
    float *__restrict ar = re + i, *__restrict ai = im + i, *__restrict br = re + i + s, *__restrict bi = im + i + s;
    for (uint32_t h = 0; h < s; ++h) Butterfly(ar[h], ai[h], br[h], bi[h], r[s - 1 + h], q[s - 1 + h]);
  }
}

uint32_t Log2(uint32_t count) {
  uint32_t k = 0;
  while ((1u << k) < count) ++k;
  return k;
}

// The same butterflies on the same operands as the textbook order; only the
// layout differs: the stages work on separate real and imaginary arrays on
// the stack (2 x 32 KB; no shuffling between the halves of a value, so every
// stage vectorises), filled in bit-reversed order and interleaved back at the
// end.
// The butterflies of a stage are independent of each other, so running them
// block by block gives the same bits as running them factor by factor. Wider
// vectors where the processor has them (no fused multiply-add: see
// -ffp-contract=off).
KEMRO_VECTOR_CLONES void Transform(float* data, uint32_t count, int dir) {
  static const Twiddles table = BuildTwiddles();
  static const BitReversal reversal = BuildBitReversal();
  alignas(32) float re[MaxPoints], im[MaxPoints];
  const uint16_t* from = reversal.Index[Log2(count)];
  for (uint32_t v = 0; v < count; ++v) {
    re[v] = data[2 * from[v] + 1];
    im[v] = data[2 * from[v] + 2];
  }
  // The first stages' blocks are too short to vectorise on their own; with
  // their spans constant the compiler vectorises across blocks.
  const float *r = table.Re[dir], *q = table.Im[dir];
  Stage(re, im, count, 1, r, q);
  Stage(re, im, count, 2, r, q);
  Stage(re, im, count, 4, r, q);
  for (uint32_t s = 8; s < count; s *= 2) Stage(re, im, count, s, r, q);
  for (uint32_t v = 0; v < count; ++v) {
    data[2 * v + 1] = re[v];
    data[2 * v + 2] = im[v];
  }
}
}  // namespace

void FftForward(float* data, uint32_t n) { Transform(data, n, 0); }
void FftInverse(float* data, uint32_t n) { Transform(data, n, 1); }
