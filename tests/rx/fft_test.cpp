// SPDX-License-Identifier: GPL-3.0-or-later
// The in-place transform: known spectra, the sign of each direction, the
// round trip, and the unused entry 0.
#include "rx/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {
using Fft = void (*)(float*, uint32_t);
const uint32_t Sizes[] = {2, 4, 16, 256, 2048, 4096, 8192};
const double TwoPi = 2 * M_PI;

std::vector<float> Interleaved(uint32_t n) { return std::vector<float>(2 * n + 1, 0.0f); }
std::complex<double> Value(const std::vector<float>& d, uint32_t k) { return {d[2 * k + 1], d[2 * k + 2]}; }

// Largest |X[k]| over the bins other than those in `except`.
double LargestOther(const std::vector<float>& d, uint32_t n, std::vector<uint32_t> except) {
  double largest = 0;
  for (uint32_t k = 0; k < n; ++k) {
    bool skip = false;
    for (uint32_t e : except) skip |= e == k;
    if (!skip) largest = std::max(largest, std::abs(Value(d, k)));
  }
  return largest;
}
}  // namespace

TEST(Fft, ImpulseIsFlatInBothDirections) {
  for (Fft f : {FftForward, FftInverse}) {
    for (uint32_t n : Sizes) {
      auto d = Interleaved(n);
      d[1] = 1;
      f(d.data(), n);
      for (uint32_t k = 0; k < n; ++k) {
        ASSERT_EQ(d[2 * k + 1], 1.0f) << n << " bin " << k;
        ASSERT_EQ(d[2 * k + 2], 0.0f) << n << " bin " << k;
      }
    }
  }
}

TEST(Fft, ConstantGoesToBinZero) {
  for (uint32_t n : Sizes) {
    auto d = Interleaved(n);
    for (uint32_t k = 0; k < n; ++k) d[2 * k + 1] = 0.75f;
    FftForward(d.data(), n);
    EXPECT_NEAR(d[1], 0.75 * n, 1e-6 * n) << n;
    EXPECT_LT(LargestOther(d, n, {0}), 1e-5 * n) << n;
  }
}

// e^(-i 2pi k0 n / N) lands in bin k0 forward (positive exponent) and in
// bin N - k0 inverse: this pins the sign of each direction.
TEST(Fft, ComplexExponentialPicksOneBin) {
  for (uint32_t n : {16u, 2048u, 8192u}) {
    const uint32_t k0 = n / 8 + 3;
    for (bool forward : {true, false}) {
      auto d = Interleaved(n);
      for (uint32_t j = 0; j < n; ++j) {
        d[2 * j + 1] = static_cast<float>(std::cos(TwoPi * k0 * j / n));
        d[2 * j + 2] = static_cast<float>(-std::sin(TwoPi * k0 * j / n));
      }
      (forward ? FftForward : FftInverse)(d.data(), n);
      const uint32_t bin = forward ? k0 : n - k0;
      // 6.2831852 is 1.07e-7 short of 2 pi: a little leakage, far below N.
      EXPECT_NEAR(std::abs(Value(d, bin)), n, 1e-3 * n) << n;
      EXPECT_LT(LargestOther(d, n, {bin}), 1e-3 * n) << n;
    }
  }
}

TEST(Fft, RealCosineSplitsIntoTwoBins) {
  for (Fft f : {FftForward, FftInverse}) {
    for (uint32_t n : {64u, 4096u, 8192u}) {
      const uint32_t k0 = n / 3;
      auto d = Interleaved(n);
      for (uint32_t j = 0; j < n; ++j) d[2 * j + 1] = static_cast<float>(std::cos(TwoPi * k0 * j / n));
      f(d.data(), n);
      EXPECT_NEAR(std::abs(Value(d, k0)), n / 2.0, 1e-3 * n) << n;
      EXPECT_NEAR(std::abs(Value(d, n - k0)), n / 2.0, 1e-3 * n) << n;
      EXPECT_LT(LargestOther(d, n, {k0, n - k0}), 1e-3 * n) << n;
    }
  }
}

// A general input against the direct sum with the same constant for 2 pi,
// the fault a wrong bit reversal or twiddle recurrence would show.
TEST(Fft, MatchesTheDirectSum) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (uint32_t n : {8u, 128u, 1024u}) {
    auto d = Interleaved(n);
    for (size_t i = 1; i < d.size(); ++i) d[i] = u(rng);
    const auto x = d;
    FftForward(d.data(), n);
    double worst = 0;
    for (uint32_t k = 0; k < n; ++k) {
      std::complex<double> sum = 0;
      for (uint32_t j = 0; j < n; ++j) sum += Value(x, j) * std::polar(1.0, 6.2831852 * k * j / n);
      worst = std::max(worst, std::abs(sum - Value(d, k)));
    }
    EXPECT_LT(worst, 1e-4 * n) << n;
  }
}

// The textbook order: butterflies factor by factor, the recurrence advanced
// after each factor's butterflies. The transform must give the same bits,
// since this arithmetic is part of what every receiver computes alike.
namespace {
void TextbookOrder(float* data, uint32_t count, double sign) {
  const uint32_t n = 2 * count;
  for (uint32_t i = 1, j = 1; i <= n; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    uint32_t m = n / 2;
    for (; m >= 2 && j > m; m /= 2) j -= m;
    j += m;
  }
  for (uint32_t mmax = 2; mmax < n; mmax *= 2) {
    const float theta = static_cast<float>(sign * static_cast<long double>(6.2831852) / mmax);
    float wtemp = static_cast<float>(std::sin(0.5 * theta));
    const float wpr = static_cast<float>(-2.0 * wtemp * wtemp);
    const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
    float wr = 1, wi = 0;
    for (uint32_t m = 1; m < mmax; m += 2) {
      for (uint32_t i = m; i <= n; i += 2 * mmax) {
        const uint32_t j = i + mmax;
        const float tr = static_cast<float>(static_cast<double>(wr) * data[j] - static_cast<double>(wi) * data[j + 1]);
        const float ti = static_cast<float>(static_cast<double>(wr) * data[j + 1] + static_cast<double>(wi) * data[j]);
        data[j] = static_cast<float>(static_cast<double>(data[i]) - tr);
        data[j + 1] = static_cast<float>(static_cast<double>(data[i + 1]) - ti);
        data[i] = static_cast<float>(static_cast<double>(data[i]) + tr);
        data[i + 1] = static_cast<float>(static_cast<double>(data[i + 1]) + ti);
      }
      wtemp = wr;
      wr = static_cast<float>((static_cast<double>(wr) * wpr - static_cast<double>(wi) * wpi) + wr);
      wi = static_cast<float>((static_cast<double>(wi) * wpr + static_cast<double>(wtemp) * wpi) + wi);
    }
  }
}
}  // namespace

TEST(Fft, SameBitsAsTheTextbookOrder) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-30000, 30000);
  for (uint32_t n : Sizes) {
    for (bool forward : {true, false}) {
      auto d = Interleaved(n);
      for (size_t i = 1; i < d.size(); ++i) d[i] = u(rng);
      auto reference = d;
      (forward ? FftForward : FftInverse)(d.data(), n);
      TextbookOrder(reference.data(), n, forward ? 1.0 : -1.0);
      EXPECT_EQ(std::memcmp(d.data(), reference.data(), d.size() * sizeof(float)), 0) << n << (forward ? " forward" : " inverse");
    }
  }
}

TEST(Fft, InverseOfForwardIsNTimesTheInput) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  for (uint32_t n : Sizes) {
    auto d = Interleaved(n);
    for (size_t i = 1; i < d.size(); ++i) d[i] = u(rng);
    const auto x = d;
    FftForward(d.data(), n);
    FftInverse(d.data(), n);
    for (size_t i = 1; i < d.size(); ++i) ASSERT_NEAR(d[i], n * x[i], 1e-4 * n) << n << " entry " << i;
  }
}

TEST(Fft, EntryZeroIsNeverTouched) {
  for (Fft f : {FftForward, FftInverse}) {
    auto d = Interleaved(8192);
    d[0] = 123.5f;
    for (size_t i = 1; i < d.size(); ++i) d[i] = static_cast<float>(i % 7);
    f(d.data(), 8192);
    EXPECT_EQ(d[0], 123.5f);
  }
}
