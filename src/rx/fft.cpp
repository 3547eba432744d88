// Decimation in time with a single-precision twiddle recurrence: two sines per
// stage. Every stored value is a float; each right-hand side is evaluated in
// double and rounded once.
#include "rx/fft.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// The swaps of the bit-reversal permutation of each size 2^k (k = 1..13), as
// pairs of 1-based entries i < j of the real parts: the permutation is its
// own inverse, so its disjoint swaps may run in any order.
struct BitReversal {
  std::vector<std::pair<uint32_t, uint32_t>> Swaps[14];
};

BitReversal BuildBitReversal() {
  BitReversal b;
  for (uint32_t k = 1, count = 2; count <= MaxPoints; ++k, count *= 2) {
    const uint32_t n = 2 * count;
    uint32_t j = 1;
    for (uint32_t i = 1; i <= n; i += 2) {
      if (j > i) b.Swaps[k].emplace_back(i, j);
      uint32_t m = n / 2;
      while (m >= 2 && j > m) {
        j -= m;
        m /= 2;
      }
      j += m;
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
inline void Butterfly(float* a, float* b, float tr, float ti) { Butterfly(a[0], a[1], b[0], b[1], tr, ti); }

uint32_t Log2(uint32_t count) {
  uint32_t k = 0;
  while ((1u << k) < count) ++k;
  return k;
}

// The same operations in the same order on every path; wider vectors where
// the processor has them (no fused multiply-add: see -ffp-contract=off).
KEMRO_VECTOR_CLONES void Transform(float* data, uint32_t count, int dir) {
  static const Twiddles table = BuildTwiddles();
  static const BitReversal reversal = BuildBitReversal();
  const uint32_t n = 2 * count;  // floats in use, entries 1..n
  for (const auto& [i, j] : reversal.Swaps[Log2(count)]) {  // a value's two floats as one move
    uint64_t vi, vj;
    std::memcpy(&vi, data + i, sizeof vi);
    std::memcpy(&vj, data + j, sizeof vj);
    std::memcpy(data + i, &vj, sizeof vj);
    std::memcpy(data + j, &vi, sizeof vi);
  }

  // The first three stages (spans of 2, 4 and 8 entries) eight values at a
  // time: each butterfly sees the same operands as when run stage by stage,
  // and the values stay in cache lines and registers between the stages.
  uint32_t first = 2;
  if (n >= 16) {
    const float *r = table.Re[dir], *q = table.Im[dir];  // stage of span 2^k from entry 2^(k-1) - 1
    for (uint32_t i = 1; i <= n; i += 16) {
      float* d = data + i;
      for (uint32_t k = 0; k < 16; k += 4) Butterfly(d + k, d + k + 2, r[0], q[0]);
      for (uint32_t k = 0; k < 16; k += 8)
        for (uint32_t h = 0; h < 2; ++h) Butterfly(d + k + 2 * h, d + k + 4 + 2 * h, r[1 + h], q[1 + h]);
      for (uint32_t h = 0; h < 4; ++h) Butterfly(d + 2 * h, d + 8 + 2 * h, r[3 + h], q[3 + h]);
    }
    first = 16;
  }

  // The butterflies of a stage are independent of each other, so running
  // them block by block (which lets the compiler vectorise) gives the same
  // bits as running them factor by factor.
  for (uint32_t mmax = first; mmax < n; mmax *= 2) {
    const uint32_t istep = 2 * mmax, half = mmax / 2;
    const float* twr = table.Re[dir] + half - 1;
    const float* twi = table.Im[dir] + half - 1;
    for (uint32_t i = 1; i <= n; i += istep) {
      // Entries i, i + 2, ... of the block and their partners mmax further on.
      float* __restrict a = data + i;
      float* __restrict b = data + i + mmax;
      for (uint32_t h = 0; h < half; ++h) Butterfly(a[2 * h], a[2 * h + 1], b[2 * h], b[2 * h + 1], twr[h], twi[h]);
    }
  }
}
}  // namespace

void FftForward(float* data, uint32_t n) { Transform(data, n, 0); }
void FftInverse(float* data, uint32_t n) { Transform(data, n, 1); }
