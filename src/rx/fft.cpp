// Decimation in time with a single-precision twiddle recurrence: two sines per
// stage. Every stored value is a float; each right-hand side is evaluated in
// double and rounded once.
#include "rx/fft.h"

#include <cmath>
#include <utility>

namespace {
constexpr uint32_t MaxPoints = 8192;  // the receive transform at speed 1

void Transform(float* data, uint32_t count, double sign) {
  const uint32_t n = 2 * count;  // floats in use, entries 1..n
  uint32_t j = 1;
  for (uint32_t i = 1; i <= n; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    uint32_t m = n / 2;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }

  // A stage's twiddle factors come from the recurrence first; its butterflies
  // are independent of each other, so running them block by block (which
  // lets the compiler vectorise) gives the same bits as running them factor
  // by factor.
  float twr[MaxPoints / 2], twi[MaxPoints / 2];
  for (uint32_t mmax = 2; mmax < n;) {
    const uint32_t istep = 2 * mmax, half = mmax / 2;
    // The double nearest 6.2831852, divided in long double (exact: mmax is a power of two).
    const float theta = static_cast<float>(sign * static_cast<long double>(6.2831852) / mmax);
    float wtemp = static_cast<float>(std::sin(0.5 * theta));
    const float wpr = static_cast<float>(-2.0 * wtemp * wtemp);
    const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
    float wr = 1.0f, wi = 0.0f;
    for (uint32_t k = 0; k < half; ++k) {
      twr[k] = wr;
      twi[k] = wi;
      wtemp = wr;
      wr = static_cast<float>((static_cast<double>(wr) * wpr - static_cast<double>(wi) * wpi) + wr);
      wi = static_cast<float>((static_cast<double>(wi) * wpr + static_cast<double>(wtemp) * wpi) + wi);
    }
    for (uint32_t i = 1; i <= n; i += istep) {
      float* a = data + i;         // entries i, i + 2, ... of the block
      float* b = data + i + mmax;  // their partners
      for (uint32_t k = 0; k < 2 * half; k += 2) {
        const double r = twr[k / 2], q = twi[k / 2];
        const float tempr = static_cast<float>(r * b[k] - q * b[k + 1]);
        const float tempi = static_cast<float>(r * b[k + 1] + q * b[k]);
        b[k] = static_cast<float>(static_cast<double>(a[k]) - tempr);
        b[k + 1] = static_cast<float>(static_cast<double>(a[k + 1]) - tempi);
        a[k] = static_cast<float>(static_cast<double>(a[k]) + tempr);
        a[k + 1] = static_cast<float>(static_cast<double>(a[k + 1]) + tempi);
      }
    }
    mmax = istep;
  }
}
}  // namespace

void FftForward(float* data, uint32_t n) { Transform(data, n, +1.0); }
void FftInverse(float* data, uint32_t n) { Transform(data, n, -1.0); }
