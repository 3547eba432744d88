// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's matched filters: each tone, noise probe and the two
// positions one step outside the band correlated with the baseband under
// the symbol envelope, per half and whole symbol; and the 45 patterns (the
// tone pairs) those correlations are combined into.
#pragma once
#include <complex>
#include <vector>

#include "modem/modem_state.h"
#include "rx/deep/front_end.h"

namespace deep {
constexpr int Tones = 9, Probes = 8, Outside = 2;
constexpr int Bins = Tones + Probes + Outside;  // correlators per window
constexpr int Below = Tones + Probes, Above = Tones + Probes + 1;  // the bins one tone step outside the band
constexpr int Turns = 128;  // fine starts each side, L / 2048 apart: +-L / 16
// The spectrum under the symbol envelope, for signals whose fading spreads
// each tone wider than its matched filter (flutter): FineSteps bins a tone
// step (2 Hz at speeds 1 and 2, 4 Hz at speed 4, about 1 / T), from
// FineEdge steps below the lowest tone to as far above the highest.
constexpr int FineSteps = 4, FineEdge = 2;
constexpr int FineReach = FineSteps * FineEdge;  // bins either side of a tone that its spread may reach
constexpr int FineBins = FineSteps * (Tones - 1) + 2 * FineReach + 1;
// A fading channel's gain changes within a symbol (1 Hz Doppler: by about a
// quarter of its correlation over a quarter of a 1 s symbol): the tones'
// correlations a quarter symbol at a time tell how.
constexpr int Quarters = 4;

struct Window {
  cfloat Half[2][Bins];  // correlations of the two halves of the symbol, unit-energy templates
  cfloat Whole[Bins];
};

// What the decision and the loops weigh beyond the window.
struct Spectrum {
  float Power[FineBins];  // |c|^2 of unit-energy filters FineSteps to a tone step apart
  cfloat Quarter[Quarters][Tones];  // the tones' correlations over each quarter, as the window's (they add up to its halves)
  // The tones' correlations weighted by the time from the symbol's middle
  // (symbols, -1/2..1/2): with the whole symbol's, two overlapping halves
  // that the envelope takes to zero at both ends, for the frequency error.
  // The window's halves, cut hard at the middle, have sidelobes that fall
  // off as 1 / f only: a station 30 dB stronger two steps outside the band
  // shows in their tone filters above the signal (in the whole symbol the
  // two halves' cancel).
  cfloat Slope[Tones];
};

class FilterBank {
 public:
  explicit FilterBank(const SpeedProfile& profile);

  unsigned SymbolLen() const { return symbolLen_; }    // input samples
  unsigned SymbolLen2() const { return symbolLen2_; }  // baseband samples
  double ToneHz(int bin) const { return toneHz_[bin]; }  // Hz from the centre
  double Spacing() const { return spacing_; }            // Hz between neighbouring tones
  double TurnStep() const { return symbolLen_ / 2048.0; }  // input samples between fine starts
  double Alias() const { return InputRate / spacing_; }   // input samples: every pair's phases repeat there

  // The symbol from input sample `start` lies wholly in the front end's ring.
  bool Available(const FrontEnd& in, double start) const;
  // The symbol from `start`, `offset` Hz off the centre; its spectrum too when `spectrum` is given.
  void Correlate(const FrontEnd& in, double start, double offset, Window& w, Spectrum* spectrum = nullptr) const;
  // The windows of up to `symbols` symbols back from `latest`, each moved by
  // `shift` samples, as many as the ring holds; their number.
  int CorrelateSymbols(const FrontEnd& in, double latest, int symbols, double offset, double shift, Window* w) const;
  // c's tones as if the symbol had started t TurnStep()s later, |t| <= Turns.
  void Turn(const cfloat* c, int t, cfloat* out) const;
  // Hz: the frequency error the phase turned under `pair` shows, between
  // the halves that the spectrum's Slope makes with the window's Whole.
  double FrequencyError(const Window& w, const Spectrum& spectrum, int pair) const;
  // Input sample u of the symbol in symbols from its middle, -1/2..1/2.
  double SlopeOf(double u) const { return u / symbolLen_ - 0.5; }

  // The spectrum's bin at tone 0..8.
  static int FineBinOf(int tone) { return FineReach + FineSteps * tone; }
  // The share of a steady tone's power within FineReach bins of it that
  // its own bin holds (the envelope's skirts hold the rest).
  double SteadyShare() const { return steadyShare_; }

  // The patterns: pair 0..44 as tone indexes 0..8 (the same twice for a lone tone).
  int ToneOf(int pair, int which) const { return pairTone_[pair][which]; }
  int PatternOf(int a, int b) const { return patternOf_[a][b]; }
  double Energy(int pair) const { return energy_[pair]; }  // a' R a over K^2
  double QuarterEnergy(int pair, int q) const { return quarterEnergy_[pair][q]; }  // the same over quarter q, 0..3
  std::complex<double> Combine(const cfloat* c, int pair) const;  // a . c
  // max over patterns of |a.c|^2 / E, the idle pattern's raised by
  // idleBonus; coherent: one phase for the pattern, else one for each tone
  // (tolerant of a timing error). The pattern's index into *pattern when given.
  double BestEnergy(const cfloat* c, bool coherent, double idleBonus = 0, int* pattern = nullptr) const;

 private:
  const unsigned symbolLen_, symbolLen2_;
  double toneHz_[Bins];
  double spacing_;
  double energy_[45], quarterEnergy_[45][Quarters];
  unsigned quarterEnd_[Quarters];  // baseband samples: where each quarter ends
  int pairTone_[45][2];
  int patternOf_[Tones][Tones];  // either way round
  double slopeDistance_;  // input samples between the centres of the halves that Slope makes
  std::vector<double> envelope_;   // symbol envelope at 8000/s, L + 1 points
  std::vector<cfloat> toneTable_;  // [m][bin]: e^(-i 2 pi f 16 m / 8000)
  std::vector<cfloat> turn_;       // [t + Turns][tone]
  std::vector<cfloat> fineTable_;  // [m][fine bin], as toneTable_
  double steadyShare_;
};
}  // namespace deep
