// SPDX-License-Identifier: GPL-3.0-or-later
// A weak steady signal in white noise is not taken for flutter: its first
// few lone tones, some of them decided wrong a tone step off, scatter the
// learned spectrum far from a steady tone's, and deciding on the spectra
// then garbles the copy for the rest of the over. Received as the band
// scanner receives it (a 20 Hz search, no settling), beside a station 30 dB
// stronger outside its band and alone; and the neighbour does not pull
// its frequency loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "modem/tables.h"
#include "rx/deep_receiver.h"
#include "support/band_mix.h"
#include "support/deep_channel.h"

namespace {
std::string Receive(int item, double centre, const std::vector<int16_t>& audio) {
  std::string copy;
  DeepReceiver rx(SpeedProfiles[item], centre, [&copy](char m, char) { copy += m; }, nullptr, 20, false);
  for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  return copy;
}

std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

struct Neighbour {
  int SpeedItem;
  double Centre, ApartHz;
  double SnrDb;  // the weak signal's, 3 dB over the deep receiver's 1 % point; the neighbour 30 dB over it
  uint32_t TextSeed, NoiseSeed;
};

// The weak signal alone and beside the neighbour, character errors.
std::pair<double, double> AloneAndBeside(const Neighbour& c) {
  const BandSignal weak(TestText(60, c.TextSeed), c.SpeedItem, c.Centre, c.SnrDb, 2);
  const BandSignal strong(TestText(80, c.TextSeed + 100), c.SpeedItem, c.Centre + c.ApartHz, c.SnrDb + 30, 1);
  const double seconds = 2 + BandSignalAlone(weak).size() / 8000.0 + 12;
  const std::string sent = Trimmed(weak.Text);
  return {CharacterErrorRate(sent, Trimmed(Receive(c.SpeedItem, c.Centre, MixBand({weak}, seconds, c.NoiseSeed)))),
          CharacterErrorRate(sent, Trimmed(Receive(c.SpeedItem, c.Centre, MixBand({weak, strong}, seconds, c.NoiseSeed))))};
}
}  // namespace

// Recordings on which the spectral decision switched on at the over's
// eighth lone tone (speed 1: 53 % of the characters wrong alone, 86 %
// beside the neighbour, where it stayed on).
TEST(DeepSteady, AWeakSignalIsNotTakenForFlutter) {
  const Neighbour cases[] = {
      {0, 1991.8, 100, -17.4, 717, 617},
  };
  for (const Neighbour& c : cases) {
    const auto [alone, beside] = AloneAndBeside(c);
    EXPECT_LE(alone, 0.1) << "speed item " << c.SpeedItem << " at " << c.Centre << " Hz";
    EXPECT_LE(beside, alone + 0.01) << "speed item " << c.SpeedItem << " at " << c.Centre << " Hz";
  }
}

// Recordings at speed 4 on which the neighbour's tones, in the halves of
// each symbol that measure its frequency error, pulled the frequency loop
// toward the neighbour by 6 Hz within ten symbols, until the lock was lost
// and found again a tone step off: 72 and 15 % of the characters wrong;
// measured on halves the envelope takes to zero at both ends, none.
TEST(DeepSteady, ANeighbourDoesNotPullTheFrequency) {
  const Neighbour cases[] = {
      {2, 716.7836, 160, -11.2, 741, 641},
      {2, 1053.9772, -160, -11.2, 738, 638},
  };
  for (const Neighbour& c : cases) {
    const auto [alone, beside] = AloneAndBeside(c);
    EXPECT_LE(beside, alone + 0.02) << "speed item " << c.SpeedItem << " at " << c.Centre << " Hz";
  }
}
