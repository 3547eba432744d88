// Decimation in time with a single-precision twiddle recurrence: two sines per
// stage, no table. Every stored value is a float; each right-hand side is
// evaluated in double and rounded once.
#include "rx/fft.h"

#include <cmath>
#include <utility>

namespace {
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

  for (uint32_t mmax = 2; mmax < n;) {
    const uint32_t istep = 2 * mmax;
    // The double nearest 6.2831852, divided in long double (exact: mmax is a power of two).
    const float theta = static_cast<float>(sign * static_cast<long double>(6.2831852) / mmax);
    float wtemp = static_cast<float>(std::sin(0.5 * theta));
    const float wpr = static_cast<float>(-2.0 * wtemp * wtemp);
    const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
    float wr = 1.0f, wi = 0.0f;
    for (uint32_t m = 1; m < mmax; m += 2) {
      for (uint32_t i = m; i <= n; i += istep) {
        const uint32_t k = i + mmax;
        const float tempr = static_cast<float>(static_cast<double>(wr) * data[k] - static_cast<double>(wi) * data[k + 1]);
        const float tempi = static_cast<float>(static_cast<double>(wr) * data[k + 1] + static_cast<double>(wi) * data[k]);
        data[k] = static_cast<float>(static_cast<double>(data[i]) - tempr);
        data[k + 1] = static_cast<float>(static_cast<double>(data[i + 1]) - tempi);
        data[i] = static_cast<float>(static_cast<double>(data[i]) + tempr);
        data[i + 1] = static_cast<float>(static_cast<double>(data[i + 1]) + tempi);
      }
      wtemp = wr;
      wr = static_cast<float>((static_cast<double>(wr) * wpr - static_cast<double>(wi) * wpi) + wr);
      wi = static_cast<float>((static_cast<double>(wi) * wpr + static_cast<double>(wtemp) * wpi) + wi);
    }
    mmax = istep;
  }
}
}  // namespace

void FftForward(float* data, uint32_t n) { Transform(data, n, +1.0); }
void FftInverse(float* data, uint32_t n) { Transform(data, n, -1.0); }
