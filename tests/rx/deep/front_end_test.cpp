// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's front end alone: a tone's gain and phase after mixing,
// filtering and decimation, across the band the correlators use and where
// decimation would fold energy onto them.
#include "rx/deep/front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double Centre = 1000;  // Hz
constexpr double Amplitude = 10000;

// The front end after a cosine `f` Hz from the centre, 1.5 s of it: the
// baseband's mean magnitude over the last second, relative to A / 2, and
// the largest phase error against the tone's phase at the input sample each
// baseband sample is said to be centred on (16 M).
struct Response {
  double Gain, PhaseError;
};
Response Measure(double f) {
  deep::FrontEnd in(Centre, 1024);
  std::vector<int16_t> x(12000);
  for (size_t n = 0; n < x.size(); ++n)
    x[n] = static_cast<int16_t>(std::lround(Amplitude * std::cos(2 * deep::Pi * (Centre + f) * n / deep::InputRate)));
  double sum = 0, worst = 0;
  int count = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    if (!in.Push(x[n])) continue;
    const uint64_t m = in.Count() - 1;
    if (m < 500 / 2) continue;  // the filter's history filled with the tone, and well past it
    const std::complex<double> y(in.At(m));
    sum += std::abs(y);
    const double expected = 2 * deep::Pi * f * deep::Decimation * static_cast<double>(m) / deep::InputRate;
    worst = std::max(worst, std::abs(std::arg(y * std::polar(1.0, -expected))));
    ++count;
  }
  return {sum / count / (Amplitude / 2), worst};
}
}  // namespace

// Flat across the tones and noise probes (+-144 Hz at speed 4, +-72 at
// speeds 1 and 2), and in phase with the input at 16 M: a misplaced tap
// window or a delay off by one input sample turns a tone 100 Hz out by
// 0.08 rad.
TEST(DeepFrontEnd, PassesTheProbedBandFlatAndOnTime) {
  for (double f : {0.0, 8.0, -32.0, 64.0, -100.0, 144.0, -144.0}) {
    const Response r = Measure(f);
    EXPECT_NEAR(r.Gain, 1.0, 0.002) << f << " Hz";  // 0.02 dB
    EXPECT_LT(r.PhaseError, 0.005) << f << " Hz";
  }
}

// At 500 samples/s a tone at f and one at f +- 500 Hz are the same: the
// filter must stop what would fold onto the band, e.g. 350 Hz onto -150 Hz
// and -356 Hz onto +144 Hz (a neighbour's or a carrier's energy in the
// probes).
TEST(DeepFrontEnd, StopsWhatWouldFoldOntoTheBand) {
  for (double f : {350.0, -356.0, 450.0, -500.0, 700.0}) EXPECT_LT(Measure(f).Gain, 3e-4) << f << " Hz";  // -70 dB
}

// One baseband sample for every 16 input samples; after Reset the output
// is a new front end's, sample for sample: nothing of the earlier input
// (filter history, mixer phase) is left in it.
TEST(DeepFrontEnd, ResetsToANewFrontEnd) {
  deep::FrontEnd used(Centre + 0.375, 64), fresh(Centre + 0.375, 64);
  for (int n = 0; n < 5000; ++n) used.Push(static_cast<int16_t>((n * 7919) % 20001 - 10000));
  used.Reset();
  for (int n = 0; n < 16 * 200; ++n) {
    const int16_t x = static_cast<int16_t>(std::lround(8000 * std::sin(0.37 * n)));
    ASSERT_EQ(used.Push(x), fresh.Push(x)) << n;
  }
  ASSERT_EQ(used.Count(), fresh.Count());
  EXPECT_EQ(fresh.Count(), 200u - deep::FrontEnd::FirHalf / 16);
  for (uint64_t m = used.Count() - 64; m < used.Count(); ++m) EXPECT_EQ(used.At(m), fresh.At(m)) << m;
}
