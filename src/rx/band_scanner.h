// SPDX-License-Identifier: GPL-3.0-or-later
// The band scanner: finds every signal of the mode in a stretch of the audio
// band (centre and speed), follows each with a deep receiver of its own and
// reports each over when it ends.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rx/deep_receiver.h"

// One over heard, while it lasts and when it has ended.
struct BandOver {
  double Start = 0;     // s from the scanner's first sample: the over's first decided symbol
  double FirstChar = 0;  // s from the first sample: the symbol of the first character
  double LastChar = 0;   // and of the latest
  double Centre = 0;    // Hz of tone 5, as tracked
  int Speed = 0;        // symbols per second: 1, 2 or 4
  double Snr = 0;       // dB in 2500 Hz, the deep receiver's estimate (averaged over some 30 symbols)
  std::string Text;     // main alphabet
};

class BandScanner {
 public:
  static constexpr int MaxSignals = 20;
  static constexpr double DefaultLow = 300, DefaultHigh = 2700;  // Hz

  using OverSink = std::function<void(const BandOver&)>;

  // Signals whose centre lies in low..high Hz (within 300..2700 and at least
  // 100 Hz apart); `ended` hears each over that ends with text in it. Every
  // receiver and buffer a run needs is allocated here.
  BandScanner(double low, double high, OverSink ended);
  ~BandScanner();
  BandScanner(const BandScanner&) = delete;
  BandScanner& operator=(const BandScanner&) = delete;

  // Any number of 8000/s samples.
  void Feed(const int16_t* samples, size_t count);
  // Ends every over in progress (the end of a recording).
  void Finish();

  // The overs in progress whose speed is known, in no particular order.
  std::vector<BandOver> Active() const;
  // The smoothed power spectrum the search works on: bin k is k * BinHz Hz.
  const std::vector<float>& Spectrum() const { return spectrum_; }
  static constexpr double BinHz = 8000.0 / 8192;

 private:
  struct Slot;
  struct Ended {
    double Centre, HalfWidth;  // Hz
    uint64_t At;               // analytic sample where it ended
  };
  struct Candidate {
    double Centre, Score;
    bool Wide;  // teeth 16 Hz apart: speed 4
  };

  static constexpr size_t EndedKept = 4 * MaxSignals;

  void Analyse();  // one spectrum frame, and starting what it shows
  // Whether the comb of teeth 8 (wide: 16) Hz apart around a bin passes the
  // test for the mode's signal, on a noise floor per bin; its score (when
  // `full`, also where it fails early).
  bool Comb(const std::vector<double>& prefix, long centreBin, bool wide, double floor, double& score, bool full) const;
  // A place's power over the noise floor less one (its "excess"), around a bin.
  double Excess(const std::vector<double>& prefix, long bin, bool wide, double floor) const;
  // The combs of teeth 8 (or, wide, 16) Hz apart in the spectrum, into candidates_.
  void Search(bool wide, double floor);
  // Whether another candidate one or two tone steps away fits about as well.
  bool Ambiguous(const Candidate& c) const;
  // How many tone steps centres a and b lie apart, when a whole number of
  // them (within SameCentre); else -1.
  static int StepsOff(double a, double b, bool wide);
  // The centre of the comb at or one or two tone steps from `centre` that
  // the slow spectrum shows clearly best (all nine tones lit, none beyond).
  double Settled(double centre, bool wide);
  // Whether the slot's comb passes the test on the slow spectrum, neither
  // the comb one nor two tone steps `toward` (+1 up, -1 down) does, and it
  // scores clearly better than the one a step away.
  bool SlowlyHolds(const Slot& s, int toward);
  // A spectrum's noise floor per bin.
  double Floor(const std::vector<float>& spectrum);
  void Start(const Candidate& c);
  // A slot's receivers hear the signal at `centre` from analytic sample `origin`.
  void Begin(Slot& s, double centre, bool wide, double score, uint64_t origin);
  // The slot's signal from analytic sample `from`, n <= Hop samples, moved to the receivers' centre, into shifted_.
  void Shift(const Slot& s, uint64_t from, unsigned n);
  void FeedSlot(Slot& s, uint64_t upTo);
  // Receiver k of a slot, tracking the signal a tone step or two from the
  // slot's centre, has found it there: the slot moves onto it (when the slow
  // spectrum agrees) and hears it again from its origin; false when not.
  bool Move(Slot& s, size_t k);
  // Receiver k of a slot locked a whole number of tone steps off, on a comb
  // the speed-1 receiver on trial (for a speed-2 receiver started again), or
  // (heard again where its tracking walked off the signal) the slow
  // spectrum, rules out: its lock is moved onto the slot's comb. Started
  // after the speed-1 one first heard the signal, it hears it again from
  // there (when `mayReplay`: not while it is heard again).
  void PutRight(Slot& s, size_t k, bool mayReplay);
  // For the speed-2 receiver k of a slot on trial: the analytic sample of the
  // speed-1 receiver's first open symbol at the slot's centre, when it hears
  // the signal there of late (then k's lock a whole number of tone steps off
  // is on an alias); else -1.
  double OtherHolds(const Slot& s, size_t k) const;
  // The analytic sample of receiver k's first open symbol at the slot's
  // centre, when it hears the signal there of late; else -1.
  double HeardAtCentre(const Slot& s, size_t k) const;
  // A slot just told speed 1 by its speed-2 receiver, which hears the signal
  // at the slot's centre: its speed-1 receiver, when it hears it worse,
  // hears it again from there.
  void HearSlowAgain(Slot& s);
  // Analytic sample: a few of receiver k's symbols before `at`.
  static uint64_t ShortlyBefore(double at, size_t k);
  // Whether receiver k of a slot may hear the signal again from analytic
  // sample `from`: later than it last did, within the slot and the history.
  bool MayReplay(const Slot& s, size_t k, uint64_t from) const;
  // Receiver k of a slot, locked on an alias, starts again: fed again from
  // shortly before it went astray when that is new, else from now.
  void Restart(Slot& s, size_t k);
  // Receiver k of a slot, reset, hears the signal again from analytic
  // sample `from` up to where the slot was fed; what it printed from there is dropped.
  void Replay(Slot& s, size_t k, uint64_t from);
  // Speed 1 or 2 for a slot on trial, once its receivers tell; `final`: now, on what they have told.
  void Decide(Slot& s, bool final = false);
  // Whether the slot's receiver, its speed known, is in an over it has heard much of.
  bool Copying(const Slot& s) const;
  void Report(const Slot& s, BandOver& o) const;
  void Close(Slot& s, bool report);
  // Whether a band of centre +- halfWidth Hz meets a followed signal's, or
  // (withEnded) one that ended a moment ago.
  bool Overlaps(double centre, double halfWidth, bool withEnded, const Slot* except = nullptr) const;

  struct CombPlaces {
    int Half;  // bins each side of a place
    int Teeth[9], Gaps[8], Outside[2];
  };
  CombPlaces places_[2];  // narrow, wide
  const double low_, high_;
  OverSink ended_;
  // The analytic signal of the input, delayed by the Hilbert filter's half length.
  float hilbert_[32];                        // the transformer's taps at odd distances 1, 3, .. 63
  std::vector<float> input_;                 // doubled ring of the transformer's length of input
  unsigned inputPos_ = 0;
  std::vector<std::complex<float>> history_;  // ring of analytic samples, a power of two
  uint64_t count_ = 0;                         // analytic samples made
  // The search.
  std::vector<float> window_;    // Hann
  std::vector<float> fftWork_;
  std::vector<float> spectrum_;  // smoothed power by bin, 0..4000 Hz
  std::vector<double> prefix_;   // running sums of spectrum_
  std::vector<float> slow_;      // the same averaged over about 33 s
  std::vector<double> slowPrefix_;
  std::vector<float> sorted_;    // scratch for the noise floor
  std::vector<Candidate> candidates_;
  std::vector<Ended> endedList_;
  unsigned frames_ = 0;
  std::vector<std::unique_ptr<Slot>> slots_;
  BandOver report_;  // the over that has ended, for `ended_`
  std::vector<int16_t> shifted_;  // scratch: a slot's signal moved to the receivers' centre
};
