// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's frequency loop alone: a step, a drift, and coasting
// through symbols not heard.
#include "rx/deep/frequency_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// A 2 Hz step (an error of the acquisition's estimate) measured without
// noise on every symbol: critically damped, it settles to within 0.01 Hz
// in 100 symbols, overshooting by what such a loop does (14 %).
TEST(DeepFrequencyLoop, SettlesOnAStep) {
  deep::FrequencyLoop loop(8);
  loop.Lock(0);
  double most = 0;
  for (int k = 0; k < 100; ++k) {
    loop.Track(2 - loop.Offset(), true);
    most = std::max(most, loop.Offset());
  }
  EXPECT_NEAR(loop.Offset(), 2, 0.01);
  EXPECT_LT(most, 2 * 1.15);
}

// A drift of 5 Hz a minute at speed 1 (1.024 s a symbol): followed with
// the lag the loop's comment promises at most and none once learned; then
// ten symbols not heard (a fade) coast on the learned drift.
TEST(DeepFrequencyLoop, FollowsADriftAndCoastsThroughAFade) {
  const double perSymbol = 5.0 / 60 * 1.024;  // Hz
  deep::FrequencyLoop loop(8);
  loop.Lock(0);
  double lag = 0;
  int k = 0;
  for (; k < 150; ++k) {
    const double truth = k * perSymbol;
    lag = std::max(lag, truth - loop.Offset());
    loop.Track(truth - loop.Offset(), true);
  }
  EXPECT_LT(lag, 0.6);
  EXPECT_NEAR(loop.Drift(), perSymbol, 0.005);
  for (int fade = 0; fade < 10; ++fade, ++k) loop.Track(40, false);  // a faded symbol's error is nonsense
  EXPECT_NEAR(loop.Offset(), (k - 1) * perSymbol + perSymbol, 0.1);
}

// The one-step test on windows of a lock whose over, for a while, has the
// bottom tone and not the top one (n0 = 1, energies in N0): the probe
// below the band with a few N0 of noise in it is not the signal's tone
// there (the old test stepped the comb down within four symbols, the copy
// then garbled until it stepped back), while the signal's tone in it is.
struct StepCase {
  const char* Name;
  double BelowProbe, BottomTone, FifthTone, TopTone;  // energies over N0
  int SymbolsToStep;                                  // 0: never steps
};
class DeepOneStep : public ::testing::TestWithParam<StepCase> {};
TEST_P(DeepOneStep, StepsOnlyOnTheSignalsTone) {
  const StepCase& p = GetParam();
  deep::Window w{};
  for (int k = 0; k < deep::Bins; ++k) w.Whole[k] = 0.7f;  // about half of N0 in every other filter
  w.Whole[deep::Below] = static_cast<float>(std::sqrt(p.BelowProbe));
  w.Whole[0] = static_cast<float>(std::sqrt(p.BottomTone));
  w.Whole[4] = static_cast<float>(std::sqrt(p.FifthTone));
  w.Whole[deep::Tones - 1] = static_cast<float>(std::sqrt(p.TopTone));
  deep::FrequencyLoop loop(8);
  loop.Lock(0);
  int stepped = 0;
  for (int k = 1; k <= 40 && !stepped; ++k) {
    loop.Probe(w, 1);
    if (loop.StepOutside(false)) stepped = k;
  }
  if (p.SymbolsToStep == 0) {
    EXPECT_EQ(stepped, 0);
    EXPECT_EQ(loop.Offset(), 0);
  } else {
    EXPECT_GT(stepped, 0);
    EXPECT_LE(stepped, p.SymbolsToStep);
    EXPECT_EQ(loop.Offset(), -8);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepOneStep,
    ::testing::Values(StepCase{"NoiseInTheProbe", 4.5, 20, 20, 0.5, 0},
                      // The comb a step too high, a pair of the signal's two lowest tones:
                      // one in the probe, one in the comb's bottom tone.
                      StepCase{"SignalsToneInTheProbe", 20, 20, 0.5, 0.5, 2}),
    [](const auto& p) { return std::string(p.param.Name); });
