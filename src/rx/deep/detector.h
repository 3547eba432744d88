// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's decision: the maximum-likelihood choice among the 45
// patterns with one unknown phase a symbol, on the noise and the signal's
// amplitude that it keeps estimating.
#pragma once
#include "rx/deep/carrier_notch.h"
#include "rx/deep/filter_bank.h"

namespace deep {
struct Decision {
  int Pair;
  double Best, Margin;  // log-likelihoods of the decision
  double Likelihood;    // the chosen pattern's at the averaged amplitude: the squelch's
  double Energy;        // |a.c|^2 / (E N0) of the chosen pattern: tells a faded signal from noise
};

class Detector {
 public:
  explicit Detector(const FilterBank& bank) : bank_(bank) {}
  void Reset();  // no noise, no signal heard

  // N0 from the window's noise probes, averaged with `gain` (1: taken as it is).
  void UpdateNoise(const Window& w, double gain);
  double Noise() const { return noise_; }  // mean |c|^2 of a correlator on noise
  double N0() const;  // Noise(), at least the signal's amplitude over MaxMatchedSnr
  double Amplitude2() const { return amplitude2_; }  // K^2
  // At a lock: the amplitude and the mean pattern energy of the symbols it fitted.
  void Lock(double k2, double meanPattern);

  // The carriers being taken out, for the symbols to come `offset` Hz off
  // the centre: what is left of one on a tone is not taken for a second tone.
  void Cancelling(const CarrierNotch& notch, double offset);
  // `coherent`: one phase for a pair, else one for each tone (tolerant of a timing error).
  Decision Decide(const Window& w, bool coherent) const;
  // The amplitude and the mean pattern energy averaged on a decided symbol.
  void Learn(const Window& w, int pair);
  // Signal power over noise power in 2500 Hz, dB; -99 before any noise was
  // measured. noiseBandwidth: the front end's.
  double Snr(double noiseBandwidth) const;

 private:
  const FilterBank& bank_;
  double noise_ = 0;           // N0
  double probeNoise_[2] = {};  // N0 from the probes below and above the band
  double amplitude2_ = 0;
  // What the SNR shown rests on: K^2 and the a' R a of the decided
  // patterns, each the mean since the lock until it spans about as many
  // symbols as the decisions' amplitude, then averaged over that many.
  double shownAmplitude2_ = 0;
  double meanPattern_ = 0.5;
  int learned_ = 0;  // symbols in those means since the lock, the lock's own estimate counted as one
  // Per tone, the energy (|c|^2) that a cancelled carrier on it may leave in
  // its filter (0: none there).
  double residue_[Tones] = {};
};
}  // namespace deep
