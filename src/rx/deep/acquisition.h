// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's acquisition: a periodogram searched for the tone comb
// gives the frequency, finger scores a symbol apart tell a signal and its
// phase within the symbol, and a fit over the last symbols locks frequency,
// start and amplitude.
#pragma once
#include <cstdint>
#include <vector>

#include "rx/deep/detector.h"
#include "rx/deep/filter_bank.h"
#include "rx/deep/front_end.h"

namespace deep {
constexpr int AcquireSymbols = 12;  // symbols the acquisition fits, at most
constexpr double MaxSearchSpan = 100;  // Hz each side of the centre: the baseband holds the signal's probes there

// What a lock found.
struct Lock {
  double Offset;      // Hz from the centre
  double Start;       // input sample at which the first symbol to decide begins
  double Amplitude2;  // K^2
  double MeanPattern;  // mean a' R a of the fitted symbols' best patterns
  double Latest;      // input sample: the latest start the fit took in
};

class Acquisition {
 public:
  static constexpr int Fingers = 32;  // timing hypotheses per symbol while searching

  // span: Hz either side of the centre searched, 1..MaxSearchSpan.
  Acquisition(const FrontEnd& in, const FilterBank& bank, Detector& detector, double span);
  void Reset();  // nothing heard, no signal tracked before
  // Due every half symbol of baseband.
  void UpdateSpectrum();
  // The finger window from baseband sample `windowStart`, due every
  // 1 / Fingers of a symbol while not locked; `offset`: the frequency the
  // windows are taken at, set here to the spectrum's guess at finger 0.
  // True on a lock, described in `lock`.
  bool Step(uint64_t windowStart, double& offset, Lock& lock);
  // The signal tracked at `offset` Hz has gone: search again, near it for a while.
  void Lost(double offset);

  // After a lock, each decided symbol's window and pair, n0 its noise: the
  // lock's comb weighed against the combs a tone step below and above it,
  // which fit a signal whose tones have kept clear of one end of the band
  // just as well (an over heard from its middle). -1 or +1 when the comb
  // below or above fits clearly better (the weighing then starts again), 0
  // otherwise.
  int Weigh(const Window& w, int pair, double n0);
  // Both combs beside the lock's ruled out: what is decided may be printed.
  bool Settled() const { return settled_; }

  // The start's shift, within `steps` L / 128 either side of `around` and
  // then by turning phases, that fits the symbols up to `latest` best; the
  // fit into score.
  double Timing(double latest, int symbols, double offset, double around, int steps, double& score) const;

 private:
  double Coarse() const { return bank_.SymbolLen() / 128.0; }  // the timing search's step
  double SpectrumOffset() const;
  double SpectrumNoise() const;  // the periodogram's noise power per bin
  double SpectrumAt(double f) const;  // the periodogram at f Hz, interpolated
  // A comb moved from `from` to `to` Hz leaves the signal for a neighbour
  // beside the band. noise: SpectrumNoise().
  bool Strays(double from, double to, double noise) const;
  bool SearchNear() const;  // the search looks near the offset last tracked
  // Mean over windows of the best pattern's energy (idle favoured) less the
  // energy just outside the band, each tone's phase turned as for a start
  // `turn` TurnStep()s later.
  double Fit(const Window* w, int count, int turn, bool coherent) const;
  // Locks on the symbols up to `latest`, at most `most` of them; false when they do not fit a signal.
  bool Acquire(double latest, int most, double offset, Lock& lock);

  const FrontEnd& in_;
  const FilterBank& bank_;
  Detector& detector_;
  const double searchSpan_;      // Hz either side of the centre
  unsigned spectrumLen_;         // transform length of the periodogram
  std::vector<float> spectrum_;  // averaged |X|^2 by frequency bin
  std::vector<float> fftWork_;
  double fingerScore_[Fingers];
  unsigned searchWindows_ = 0;  // finger windows seen since the search began
  unsigned heardWindows_ = 0;   // of them, the latest in a row with a signal
  bool haveTracked_ = false;    // a signal was tracked before
  double tracked_ = 0;          // Hz: the offset when the signal was last lost
  uint64_t lostAt_ = 0;         // the front end's count then
  double aliasEvidence_[2] = {};  // N0: the lock's comb's fit over the comb a step below, above, summed
  int idleRun_ = 0;               // symbols in a row decided idle since then
  bool settled_ = false;
};
}  // namespace deep
