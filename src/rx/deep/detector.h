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
  double Likelihood;    // the squelch's: the decision's own on a fading signal, else Steering
  // The chosen pattern's at the averaged amplitude (while Spreading(), the
  // spectrum's): a symbol above noise on it steers the loops.
  double Steering;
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
  // `coherent`: one phase for a pair, else one for each tone (tolerant of a
  // timing error); `spectrum`: the symbol's, decided on while Spreading().
  Decision Decide(const Window& w, bool coherent, const Spectrum& spectrum) const;
  // The amplitude, the mean pattern energy and a lone tone's spectrum averaged on a decided symbol.
  void Learn(const Window& w, const Spectrum& spectrum, int pair);
  // The signal's fading spreads a tone so wide (flutter) that its matched
  // filter holds well under the share a steady tone's does: the symbols
  // are decided on their spectra, each tone's power spread as measured.
  bool Spreading() const { return spreading_; }
  // The decided symbols' amplitudes vary from symbol to symbol far more
  // than the noise makes them (a fading channel): the patterns are weighed
  // with a Rayleigh gain of the averaged power that changes from quarter to
  // quarter symbol as the decided symbols show (a Gaussian process over the
  // quarters: the likelihood follows the gain through the symbol, and a
  // quarter in a fade counts less).
  bool Fading() const;
  // The fading gain's correlation from one quarter symbol to the next, 0..1.
  double QuarterCorrelation() const;
  // While Spreading(): a decided symbol's frequency error (Hz), from where
  // its power lies about its tones, and start's error (input samples), from
  // its tones' power in the two halves; false when it is too faint to tell.
  bool SpreadErrors(const Window& w, const Spectrum& spectrum, int pair, double& hz, double& samples) const;
  // Signal power over noise power in 2500 Hz, dB; -99 before any noise was
  // measured. noiseBandwidth: the front end's.
  double Snr(double noiseBandwidth) const;

 private:
  const FilterBank& bank_;
  double noise_ = 0;           // N0
  double probe_[Probes] = {};  // each noise probe's |c|^2, averaged
  double probeSpread_ = 1;     // the sum of the squared weights of the samples in those averages
  double amplitude2_ = 0;
  // What the SNR shown rests on: K^2 and the a' R a of the decided
  // patterns, each the mean since the lock until it spans about as many
  // symbols as the decisions' amplitude, then averaged over that many.
  double shownAmplitude2_ = 0;
  double meanPattern_ = 0.5;
  int learned_ = 0;  // symbols in those means since the lock, the lock's own estimate counted as one
  // The pattern that best explains the spectrum's powers as the noise and
  // the symbol's own power spread under the pattern's tones as profile_
  // has it, into d: Best its log-likelihood against noise alone, Margin over the next one's.
  void SpreadPair(const Spectrum& spectrum, double n0, Decision& d) const;

  // A lone tone's mean power less the noise in the bins FineReach either
  // side of it (a wide pair's tones count at four times theirs), and the
  // tones averaged in it.
  double profile_[2 * FineReach + 1] = {};
  int profiled_ = 0;
  bool spreading_ = false;
  // The decided symbols' K^2, K^4 and the variance the noise gives K^2,
  // averaged, and the symbols in them.
  double fadeMean_ = 0, fadeSquare_ = 0, fadeNoise_ = 0;
  int faded_ = 0;
  // Over the same symbols: the decided pattern's products of neighbouring
  // quarters and what they would be were the gain the same in both.
  double quarterLag_ = 0, quarterSame_ = 0;
  // The likelihood of pattern h over the quarters of `spectrum` with a
  // Gaussian gain of power k2 correlated `rho` from quarter to quarter.
  double QuarterLikelihood(const Spectrum& spectrum, int h, double k2, double n0, double rho) const;
  void UpdateSpreading();  // after the profile learned a tone
  // Per tone, the energy (|c|^2) that a cancelled carrier on it may leave in
  // its filter (0: none there).
  double residue_[Tones] = {};
};
}  // namespace deep
