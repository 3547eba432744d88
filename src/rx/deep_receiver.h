// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver: a maximum-likelihood detector for the nine-tone signal
// that runs beside the described receiver on the same audio, with its own
// blind timing, frequency tracking and likelihood squelch.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "modem/modem_state.h"

// One decided symbol, for the trace.
struct DeepSymbol {
  uint64_t Number;  // symbols decided since the reset
  double Start;     // input sample (since the reset, 8000/s) at which the symbol began
  double Offset;    // Hz from the centre, as tracked
  int Pair;         // pair index 0..44
  double Margin;    // log-likelihood of the chosen pattern over the runner-up, >= 0
  double Likelihood;  // log-likelihood ratio of the chosen pattern against noise alone
  bool Open;        // the squelch let the symbol through to the panes
};

// Decided pairs into the characters of the main and the alternative pane:
// the idle and the shift pair print nothing, the shift and then (1,9),
// (2,8) or (3,7) print "?", "@" or "=" in both.
class PairText {
 public:
  // False when the pair prints nothing.
  bool Next(int pair, char& main, char& alt);

 private:
  bool shift_ = false;
};

class DeepReceiver {
 public:
  // `main` and `alt` are the characters for the main and the alternative pane
  // (the same for "?", "@", "="). Called from Feed, never with NUL.
  using CharSink = std::function<void(char main, char alt)>;
  using SymbolSink = std::function<void(const DeepSymbol&)>;

  // centre: Hz of tone 5, 100..3000; span: Hz either side of it that the
  // search looks for a signal in, 1..100 (a band scanner that found the
  // signal's centre already asks for little). Everything a run needs is
  // allocated here.
  DeepReceiver(const SpeedProfile& profile, double centre, CharSink chars, SymbolSink symbols = nullptr,
               double span = 100);

  // Back to the state after construction: nothing heard, squelch closed.
  void Reset();
  // Any number of 8000/s samples; decides every symbol they complete.
  void Feed(const int16_t* samples, size_t count);

  bool Locked() const { return locked_; }
  // Signal power over noise power in 2500 Hz, dB, while locked.
  double Snr() const;
  // Hz from the centre: tracked while locked, the search's best guess otherwise.
  double Offset() const { return offset_; }

 private:
  using cfloat = std::complex<float>;
  static constexpr int Tones = 9, Probes = 8, Outside = 2;
  static constexpr int Bins = Tones + Probes + Outside;  // correlators per window
  static constexpr int Fingers = 32;                     // timing hypotheses per symbol while searching
  static constexpr int AcquireSymbols = 12;  // symbols the acquisition fits, at most
  static constexpr int Turns = 128;  // fine starts each side, L / 2048 apart: +-L / 16

  struct Window {
    cfloat Half[2][Bins];  // correlations of the two halves of the symbol, unit-energy templates
    cfloat Whole[Bins];
  };
  struct Decision {
    int Pair;
    double Best, Margin;  // log-likelihoods of the decision
    double Likelihood;    // the chosen pattern's at the averaged amplitude: the squelch's
    double Energy;        // |a.c|^2 / (E N0) of the chosen pattern: tells a faded signal from noise
  };

  void Decimate();
  bool Available(double start) const;  // the symbol from `start` lies wholly in the ring
  void Correlate(double start, double offset, Window& w) const;
  std::complex<double> Combine(const cfloat* c, int pair) const;  // a . c
  // max over patterns of |a.c|^2 / E, the idle pattern's raised by idleBonus;
  // the pattern's index into *pattern when given.
  double BestEnergy(const cfloat* c, bool coherent, double idleBonus = 0, int* pattern = nullptr) const;
  // N0 from the window's noise probes, averaged with `gain` (1: taken as it is).
  void UpdateNoise(const Window& w, double gain);
  double N0() const;  // noise_, at least the signal's amplitude over MaxMatchedSnr
  Decision Decide(const Window& w, bool coherent) const;
  void UpdateSpectrum();
  double SpectrumOffset() const;
  bool SearchNear() const;  // the search looks near the offset last tracked
  void SearchStep(uint64_t windowStart);
  // Mean over windows of the best pattern's energy (idle favoured) less the
  // energy just outside the band, each tone's phase turned as for a start
  // `turn` TurnStep()s later.
  double Fit(const Window* w, int count, int turn, bool coherent) const;
  // Windows of the symbols before `latest` moved by `shift` samples, as many as the ring holds.
  int CorrelateSymbols(double latest, int symbols, double offset, double shift, Window* w) const;
  // c's tones as if the symbol had started t TurnStep() samples later.
  void Turn(const cfloat* c, int t, cfloat* out) const;
  double TurnStep() const { return symbolLen_ / 2048.0; }
  double Coarse() const { return symbolLen_ / 128.0; }  // the timing search's step
  // The start's shift, within `steps` L / 128 either side of `around` and
  // then by turning phases, that fits the symbols up to `latest` best; the
  // fit into score.
  double Timing(double latest, int symbols, double offset, double around, int steps, double& score) const;
  // The timing fitted again on the symbols since the lock, once the settling pairs have come.
  void Refit();
  void ForgetAlignment();  // the fits of nearby starts and aliases, after the start moved
  // Locks on the symbols up to `latest`, at most `most` of them; false when they do not fit a signal.
  bool Acquire(double latest, int most);
  void DecideSymbol();
  // The pending symbol to the panes or not, and to the trace, on the next
  // symbol's likelihood and energy.
  void Release(double nextLikelihood, double nextEnergy);

  // Constants of the speed and centre.
  const unsigned symbolLen_;   // samples at 8000/s
  const unsigned symbolLen2_;  // samples at 500/s
  const double centre_;
  const double searchSpan_;    // Hz either side of the centre
  double toneHz_[Bins];        // offsets from the centre of every correlator, Hz
  double spacing_;             // Hz between neighbouring tones
  double energy_[45];          // a' R a: pattern energy over K^2
  int pairTone_[45][2];        // tone indexes 0..8
  int patternOf_[Tones][Tones];  // the pattern of two tone indexes, either way round
  double halfDistance_;        // input samples between the centres of the symbol's halves
  double noiseBandwidth_;      // sum of the low-pass taps squared
  unsigned mixerStep_;         // centre in 1/8 Hz
  unsigned spectrumLen_;       // transform length of the search's periodogram
  std::vector<float> fir_;     // low-pass taps at 8000/s, cut-off 250 Hz
  std::vector<double> envelope_;  // symbol envelope at 8000/s, L + 1 points
  std::vector<cfloat> mixer_;     // e^(-i 2 pi centre n / 8000), one period
  std::vector<cfloat> toneTable_;  // [bin][m]: e^(-i 2 pi f 16 m / 8000)
  std::vector<cfloat> turn_;       // [t + Turns][tone]
  CharSink chars_;
  SymbolSink symbols_;

  // Front end.
  std::vector<cfloat> firHistory_;  // doubled ring of mixed samples
  unsigned firPos_ = 0;
  unsigned mixerPos_ = 0;
  uint64_t inputCount_ = 0;
  std::vector<cfloat> baseband_;  // ring at 500/s, power-of-two length
  uint64_t basebandCount_ = 0;    // decimated samples produced; sample M is at input time 16 M

  // Search: averaged periodogram against the tone comb, and finger scores.
  std::vector<float> spectrum_;  // averaged |X|^2 by frequency bin
  std::vector<float> fftWork_;
  double fingerScore_[Fingers];
  unsigned searchWindows_ = 0;    // finger windows seen since the search began
  unsigned heardWindows_ = 0;     // of them, the latest in a row with a signal

  // Tracking and squelch.
  bool locked_ = false;
  double offset_ = 0;       // Hz
  double drift_ = 0;        // Hz per symbol
  double nextStart_ = 0;    // input samples
  double period_ = 0;       // input samples per symbol
  double noise_ = 0;        // N0: mean |c|^2 of a correlator on noise
  double probeNoise_[2] = {};  // N0 from the probes below and above the band
  double amplitude2_ = 0;   // K^2
  double squelch_ = 0;      // averaged log-likelihood ratio of decided symbols
  double pendingEnergy_ = 0;  // Energy of the pending symbol
  double lockStart_ = 0;      // input samples: the first symbol's start at the lock
  int settling_ = 0;          // heard pairs of two tones still to come before decisions turn coherent
  double leadingUntil_ = -1;  // input samples: the acquisition's latest start, while no symbol was heard since
  double meanPattern_ = 0;  // averaged a' R a of the decided patterns
  double outside_[2];       // averaged (probe outside the band - the far end's tone) / (N0 + strongest tone)
  bool haveTracked_ = false;  // offset_ was tracked on a signal before
  double tracked_ = 0;        // Hz: the offset when the signal was last lost
  uint64_t lostAt_ = 0;       // basebandCount_ then
  double aliasFit_[2] = {};  // averaged best energy one alias earlier and later less at the start, N0
  std::vector<double> alignment_;  // averaged coherent fit at each fine start around the tracked one, N0
  int alignedPairs_ = 0;           // pairs of two tones in it
  DeepSymbol pending_{};     // decided, waiting for the next symbol's likelihood
  bool havePending_ = false;
  uint64_t decided_ = 0;
  PairText text_;
};
