// SPDX-License-Identifier: GPL-3.0-or-later
// Signals for the deep receiver's tests and benchmark: the transmitter's own
// output for a text, a radio channel (offset, drift, delay, clock error,
// Watterson fading, white noise at an SNR in 2500 Hz), and character errors.
#pragma once
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// What `kemro-cli encode --speed S --text TEXT` writes, as samples.
std::vector<int16_t> RenderText(const std::string& text, int speedItem, unsigned centre = 1000);

// A text of n characters the mode sends: words of letters, figures and
// punctuation, "?@=" among them. The same for the same seed.
std::string TestText(unsigned n, uint32_t seed);

struct Channel {
  double SnrDb = 100;        // signal power over noise power in 2500 Hz; >= 100: no noise
  double OffsetHz = 0;       // frequency shift at the start
  double DriftHzPerMin = 0;  // change of the shift
  double LeadSamples = 0;    // noise before the signal starts (8000/s)
  double TailSamples = 8000;
  double ClockPpm = 0;       // the receiver's sound card runs fast by this much
  double FadeDelayMs = 0;    // Watterson: two equal paths this far apart, each fading with
  double FadeSpreadHz = 0;   // this Doppler spread (Gaussian, two-sigma); 0: no fading
  double CarrierHz = 0;       // a steady carrier there (the signal's centre is 1000 Hz),
  double CarrierDb = -200;    // this much over the signal's power; <= -100: none
  const std::vector<int16_t>* Neighbour = nullptr;  // another station's audio (repeated), from the start,
  double NeighbourDb = 0;     // this much over the signal's power
  double AgcStepDb = 0;       // > 0: the whole input this much down for 1.3 s of every 3.7 s
  uint32_t Seed = 1;
};

// The transmitted samples through the channel, scaled so that noise and
// signal stay well inside 16 bits.
std::vector<int16_t> ApplyChannel(const std::vector<int16_t>& tx, const Channel& c);
// One Watterson path's gain: complex Gaussian, mean power 1/2, Gaussian
// Doppler spectrum of two-sigma width `spread` Hz, n samples at `rate` per second.
std::vector<std::complex<double>> WattersonPath(size_t n, double spread, double rate, std::mt19937& rng);
// Only the channel's noise: n samples of white Gaussian noise at rms `rms`.
std::vector<int16_t> Noise(size_t n, double rms, uint32_t seed);

// Edit distance over the reference's length.
double CharacterErrorRate(const std::string& reference, const std::string& decoded);
