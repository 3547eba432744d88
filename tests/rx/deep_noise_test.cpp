// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's noise, from the probes beside its band, with stations
// beside it: a station on each side lights some probes of each, and a weak
// signal's noise taken from them read 9 dB high, its likelihoods so low that
// the squelch cut the over short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "modem/tables.h"
#include "rx/deep/detector.h"
#include "rx/deep_receiver.h"
#include "support/band_mix.h"
#include "support/deep_channel.h"

namespace {
struct ProbeCase {
  double Power[deep::Probes];  // |c|^2, the four below the band and then the four above
  double Noise;
};

struct Heard {
  std::string Text;
  double Snr = -99;  // dB in 2500 Hz, the last estimate while locked
};

Heard Receive(int item, double centre, const std::vector<int16_t>& audio) {
  Heard h;
  DeepReceiver rx(SpeedProfiles[item], centre, [&h](char m, char) { h.Text += m; }, nullptr, 20, false);
  for (size_t i = 0; i < audio.size(); i += 2048) {
    rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
    if (rx.Locked()) h.Snr = rx.Snr();
  }
  return h;
}
}  // namespace

// The noise from probes of steady powers, once averaged: the mean of the
// side that no station lights, or where both sides hold a station, of the
// probes it leaves clear.
TEST(DeepNoise, IsTheMeanOfTheProbesNoStationLights) {
  const ProbeCase cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1}, 1},
      {{1, 1, 1, 1, 50, 50, 50, 50}, 1},        // a station above
      {{50, 50, 40, 1, 1, 1.5, 60, 80}, 1.25},  // one on each side
      // One side clear: its mean, not the quietest probe of the other side
      // alone or with another (taking those read the noise up to 25 % low).
      {{1.5, 1.2, 1.3, 1.2, 1, 50, 50, 50}, 1.3},
      {{1.2, 1.3, 1.4, 1.5, 1, 1.1, 50, 50}, 1.35},
  };
  const deep::FilterBank bank(SpeedProfiles[2]);
  for (const ProbeCase& c : cases) {
    deep::Detector detector(bank);
    deep::Window w{};
    for (int p = 0; p < deep::Probes; ++p) w.Whole[deep::Tones + p] = std::sqrt(static_cast<float>(c.Power[p]));
    // A window alone tells no station from noise (and leaving out its high
    // probes locked a search on noise): each side's mean, the quieter one.
    detector.UpdateNoise(w, 1);
    double side[2] = {};
    for (int p = 0; p < deep::Probes; ++p) side[p / 4] += c.Power[p] / 4;
    EXPECT_NEAR(detector.Noise(), std::min(side[0], side[1]), 1e-4);
    for (int i = 0; i < 100; ++i) detector.UpdateNoise(w, 0.05);
    EXPECT_NEAR(detector.Noise(), c.Noise, 1e-6) << c.Power[0] << " " << c.Power[4];
  }
}

// Six signals at once in the band bench (its copied trial 47): a speed-4
// signal 2.3 dB over its 1 % point, a speed-2 one 142 Hz below (3.5 dB
// stronger: its tones hold three of the four probes below) and a speed-4 one
// 191 Hz above (14.5 dB stronger, on two of the four above). With the noise
// taken from every probe it printed 23 % of the text wrong or not at all and
// showed -21.4 dB. Received as the band scanner receives it (a 20 Hz
// search, no settling).
TEST(DeepNoise, KeepsAWeakOverBetweenTwoStationsOpen) {
  const BandSignal weak(TestText(60, 1372), 2, 1326.64, -11.9, 4.98);
  const BandSignal below(TestText(60, 1370), 1, 1184.39, -8.4, 4.23);
  const BandSignal above(TestText(60, 1373), 2, 1518.02, 2.6, 5.32);
  const double seconds = above.Start + BandSignalAlone(above).size() / 8000.0 + 12;
  const Heard alone = Receive(2, weak.Centre, MixBand({weak}, seconds, 347));
  const Heard beside = Receive(2, weak.Centre, MixBand({weak, below, above}, seconds, 347));
  const double cer = CharacterErrorRate(weak.Text, beside.Text);
  EXPECT_LE(cer, CharacterErrorRate(weak.Text, alone.Text) + 0.01) << beside.Text;
  EXPECT_NEAR(beside.Snr, weak.SnrDb, 1.5);
}
