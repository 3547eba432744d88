// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's timing loop alone: its error detector on a known
// timing error, and its pull-in on a known clock error.
#include "rx/deep/timing_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modem/modem_state.h"

namespace {
constexpr double Centre = 1000;  // Hz

// Two tones of the pattern, in phase at input sample `s0`, through the
// front end: the window correlated at `start`.
deep::Window PairWindow(const deep::FilterBank& bank, int a, int b, double s0, double start) {
  deep::FrontEnd in(Centre, 2048);
  for (int n = 0; n < 40000; ++n) {
    const double t = (n - s0) / deep::InputRate;
    const double x = 6000 * (std::cos(2 * deep::Pi * (Centre + bank.ToneHz(a)) * t) +
                             std::cos(2 * deep::Pi * (Centre + bank.ToneHz(b)) * t));
    in.Push(static_cast<int16_t>(std::lround(x)));
  }
  deep::Window w;
  EXPECT_TRUE(bank.Available(in, start));
  bank.Correlate(in, start, 0, w);
  return w;
}
}  // namespace

// A window started late by d samples shows the pair's phase difference
// dw d: the error says move d earlier, weighted by (dw / widest)^2, the
// same on either side and for every pair at any speed.
TEST(DeepTimingLoop, PairErrorIsTheStartErrorWeighted) {
  struct Case {
    int SpeedItem, A, B;
    double Late;  // input samples
  };
  for (const Case& c : {Case{0, 0, 8, 20}, Case{0, 0, 8, -35}, Case{1, 2, 5, 40}, Case{2, 8, 0, 12}, Case{2, 3, 4, -25}}) {
    const deep::FilterBank bank(SpeedProfiles[c.SpeedItem]);
    const deep::TimingLoop loop(bank);
    const double s0 = 30000 - 1.5 * bank.SymbolLen() + 0.3;  // a start between samples
    const deep::Window w = PairWindow(bank, c.A, c.B, s0, s0 + c.Late);
    const double weight = std::pow((bank.ToneHz(c.A) - bank.ToneHz(c.B)) / (bank.ToneHz(8) - bank.ToneHz(0)), 2);
    EXPECT_NEAR(loop.PairError(w, c.A, c.B), -c.Late * weight, 0.02 * std::abs(c.Late) * weight)
        << "speed item " << c.SpeedItem << " tones " << c.A << " " << c.B << " late " << c.Late;
  }
}

// A sound card 1000 ppm fast (8, 4 or 2 samples a symbol more) with the
// loop fed the weighted errors of an average text (0.19 of the true one):
// the period is learned and the start held within a quarter sample after
// 100 symbols (damped near 0.7), and on the way the start never strays by
// more than five symbols' worth of the clock error.
TEST(DeepTimingLoop, PullsInAClockErrorOfAThousandPpm) {
  for (int item = 0; item < 3; ++item) {
    const deep::FilterBank bank(SpeedProfiles[item]);
    deep::TimingLoop loop(bank);
    const double truePeriod = bank.SymbolLen() * 1.001;
    loop.Lock(0);
    double worst = 0;
    for (int k = 0; k < 100; ++k) {
      const double error = k * truePeriod - loop.Next();  // the true start less the tracked one
      worst = std::max(worst, std::abs(error));
      loop.Advance(0.19 * error);
    }
    EXPECT_NEAR(loop.Period(), truePeriod, 0.02 * bank.SymbolLen() / 2048) << "speed item " << item;
    EXPECT_LT(std::abs(100 * truePeriod - loop.Next()), 0.25) << "speed item " << item;
    EXPECT_LT(worst, 5 * bank.SymbolLen() * 0.001) << "speed item " << item;
  }
}
