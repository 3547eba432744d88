// SPDX-License-Identifier: GPL-3.0-or-later
// Several signals into one recording: rendered, shifted, scaled and summed in
// double precision, then the noise, rounded once.
#include "support/band_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "modem/modem_state.h"
#include "station/station.h"
#include "modem/windows.h"
#include "support/deep_channel.h"
#include "tx/cw_id.h"

// Turns signal descriptions into audio at 8000 samples/s. MixBand takes a signal's own samples
// when it has some, otherwise BandSignalAlone renders its text and shifts it; each is then
// levelled by its measured mean power and added at its start time. Rendering a text and CwIdAlone
// both reset and refill the one global station record.
std::vector<int16_t> BandSignalAlone(const BandSignal& s) {
  Channel c;
  c.OffsetHz = s.Centre - 1000;
  // The default tail would append a second of silence, lowering the mean power MixBand measures
  // and so raising its gain.
  c.TailSamples = 0;
  return ApplyChannel(RenderText(s.Text, s.SpeedItem, 1000), c);
}

std::vector<int16_t> MixBand(const std::vector<BandSignal>& signals, double seconds, uint32_t seed, double noiseRms) {
  std::vector<double> x(static_cast<size_t>(seconds * 8000), 0.0);
  // Noise power in 2500 Hz of the 4000 Hz band; a silent recording's signals at noise of rms 1000.
  const double noiseInBand = 0.625 * (noiseRms > 0 ? noiseRms * noiseRms : 1e6);
  for (const BandSignal& s : signals) {
    const std::vector<int16_t> one = s.Audio.empty() ? BandSignalAlone(s) : s.Audio;
    double power = 0;
    for (int16_t v : one) power += static_cast<double>(v) * v;
    power /= std::max<size_t>(one.size(), 1);
    // At noiseRms 1000 noiseInBand is 625000, so a 0 dB signal is brought to an rms of about 791.
    const double gain = std::sqrt(noiseInBand * std::pow(10, s.SnrDb / 10) / power);
    const size_t at = static_cast<size_t>(s.Start * 8000);
    for (size_t i = 0; i < one.size() && at + i < x.size(); ++i) x[at + i] += gain * one[i];
  }
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, noiseRms > 0 ? noiseRms : 1);
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::round(x[i] + (noiseRms > 0 ? g(rng) : 0)), -32768.0, 32767.0));
  return out;
}

std::vector<int16_t> CwIdAlone(const std::string& call, float f) {
  TheStation().ResetRecord();
  BuildCwRamp(TheStation().Record().CwRamp);
  std::snprintf(TheStation().Record().MyCall, sizeof TheStation().Record().MyCall, "%s", call.c_str());
  MakeCwId(TheStation().Record(), f);
  // Whole blocks, with the silence after the last element: 6 blocks give 12288 samples.
  return std::vector<int16_t>(CwIdSamples, CwIdSamples + TheStation().Record().CwIdBlocks * 2048);
}
