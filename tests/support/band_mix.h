// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of several signals at once for the band scanner's tests and
// benchmark: each the transmitter's own output for its text, moved to its
// centre (analytic signal), at its SNR over one white noise.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BandSignal {
  BandSignal() = default;
  BandSignal(std::string text, int speedItem, double centre, double snrDb, double start)
      : Text(std::move(text)), SpeedItem(speedItem), Centre(centre), SnrDb(snrDb), Start(start) {}
  std::string Text;
  int SpeedItem = 1;     // profile index: 0, 1, 2 for 1, 2, 4 symbols/s
  double Centre = 1000;  // Hz of tone 5
  double SnrDb = 0;      // its power while on over the noise's in 2500 Hz
  double Start = 0;      // s from the recording's start
  std::vector<int16_t> Audio;  // instead of a text: these samples, as they are
};

// Noise of rms `noiseRms` (16-bit units; 0: none) for `seconds`, with the signals on it.
std::vector<int16_t> MixBand(const std::vector<BandSignal>& signals, double seconds, uint32_t seed,
                             double noiseRms = 1000);
// The transmitter's own output for one signal, moved to its centre, at unit gain.
std::vector<int16_t> BandSignalAlone(const BandSignal& s);
// The transmitter's Morse identification "DE " + call at f Hz, at unit gain.
std::vector<int16_t> CwIdAlone(const std::string& call, float f);
