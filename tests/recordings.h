// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings made for the squelch's tests and benchmark: the transmitter's
// own output at a chosen SNR in white Gaussian noise, noise alone, and
// dithered silence, written as 8000 Hz 16-bit WAV files; and the character
// error rate of a decode against the text sent.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli/sound_reader.h"
#include "cli/wav_writer.h"

namespace recordings {
constexpr double Rate = 8000;          // samples/s
constexpr double NoiseBandHz = 2500;   // the SNR's reference bandwidth
constexpr double NoiseRms = 2000;      // white noise, 16-bit units: far from clipping with the signal on top

inline std::vector<int16_t> ReadWav(const std::string& path) {
  SoundReader r;
  std::vector<int16_t> all;
  if (!r.Open(path).empty()) return all;
  int16_t block[4096];
  for (unsigned n; (n = r.Read(block, 4096)) > 0;) all.insert(all.end(), block, block + n);
  return all;
}

inline bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  WavWriter w;
  if (!w.Open(path, static_cast<unsigned>(Rate)).empty()) return false;
  w.Write(samples.data(), static_cast<unsigned>(samples.size()));
  return w.Commit().empty();
}

inline int16_t Clip(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

// `signal` scaled so that its power over the noise's power in 2500 Hz is
// snrDb, plus white Gaussian noise of NoiseRms (4000 Hz wide).
inline std::vector<int16_t> AddNoise(const std::vector<int16_t>& signal, double snrDb, unsigned seed) {
  double power = 0;
  for (int16_t s : signal) power += static_cast<double>(s) * s;
  power /= std::max<std::size_t>(signal.size(), 1);
  const double noiseInBand = NoiseRms * NoiseRms * NoiseBandHz / (Rate / 2);
  const double gain = power > 0 ? std::sqrt(noiseInBand * std::pow(10, snrDb / 10) / power) : 0;
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, NoiseRms);
  std::vector<int16_t> out(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) out[i] = Clip(signal[i] * gain + noise(rng));
  return out;
}

// An over as a receiver hears it between two others: `before` seconds of
// noise, `signal` at half its amplitude, then `after` seconds of noise; the
// noise, white and Gaussian throughout, set for snrDb over the signal's own
// power, so that even at 30 dB nothing clips.
inline std::vector<int16_t> OverInNoise(const std::vector<int16_t>& signal, double snrDb, double before, double after,
                                        unsigned seed) {
  const std::size_t lead = static_cast<std::size_t>(before * Rate), tail = static_cast<std::size_t>(after * Rate);
  constexpr double gain = 0.5;
  double power = 0;
  for (int16_t s : signal) power += gain * s * gain * s;
  power /= std::max<std::size_t>(signal.size(), 1);
  const double noiseInBand = power / std::pow(10, snrDb / 10);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, std::sqrt(noiseInBand * (Rate / 2) / NoiseBandHz));
  std::vector<int16_t> out(lead + signal.size() + tail);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double s = i >= lead && i < lead + signal.size() ? signal[i - lead] * gain : 0;
    out[i] = Clip(s + noise(rng));
  }
  return out;
}

// Characters printed after the over's text: what follows the last place
// where the text's final `tail` characters were printed; -1 when they never were.
inline int JunkAfter(const std::string& text, const std::string& got, std::size_t tail = 4) {
  const std::size_t at = got.rfind(text.substr(text.size() - std::min(tail, text.size())));
  if (at == std::string::npos) return -1;
  return static_cast<int>(got.size() - (at + std::min(tail, text.size())));
}

inline std::vector<int16_t> Noise(double seconds, unsigned seed) {
  return AddNoise(std::vector<int16_t>(static_cast<std::size_t>(seconds * Rate), 0), 0, seed);
}

// Digital silence with triangular dither of +-1 LSB: -1, 0 or +1.
inline std::vector<int16_t> DitheredSilence(double seconds, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<int16_t> out(static_cast<std::size_t>(seconds * Rate));
  for (int16_t& s : out) s = Clip(u(rng) + u(rng));
  return out;
}

// Edits (insertions, deletions, substitutions) from `sent` to `got`, over
// the length of `sent`.
inline double CharacterErrorRate(const std::string& sent, const std::string& got) {
  std::vector<std::size_t> row(got.size() + 1), next(got.size() + 1);
  for (std::size_t j = 0; j <= got.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= sent.size(); ++i) {
    next[0] = i;
    for (std::size_t j = 1; j <= got.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (sent[i - 1] != got[j - 1])});
    std::swap(row, next);
  }
  return sent.empty() ? 0 : static_cast<double>(row[got.size()]) / sent.size();
}

// A text of the mode's characters, `length` long: calls, reports and every
// letter and digit.
inline std::string TestText(std::size_t length) {
  const std::string line = "CQ CQ DE G4ABC G4ABC K  QQ0QQ DE G4ABC UR RST 599 QTH LONDON "
                           "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ,./? ";
  std::string text;
  while (text.size() < length) text += line;
  text.resize(length);
  return text;
}
}  // namespace recordings
