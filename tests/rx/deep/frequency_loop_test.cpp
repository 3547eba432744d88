// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's frequency loop alone: a step, a drift, and coasting
// through symbols not heard.
#include "rx/deep/frequency_loop.h"

#include <gtest/gtest.h>

#include <cmath>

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
