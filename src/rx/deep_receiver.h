// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver: a maximum-likelihood detector for the nine-tone signal
// that runs beside the described receiver on the same audio, with its own
// blind timing, frequency tracking and likelihood squelch; assembled from
// the parts in rx/deep/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "modem/modem_state.h"
#include "rx/deep/acquisition.h"
#include "rx/deep/detector.h"
#include "rx/deep/filter_bank.h"
#include "rx/deep/frequency_loop.h"
#include "rx/deep/front_end.h"
#include "rx/deep/squelch.h"
#include "rx/deep/timing_loop.h"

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
  // signal's centre already asks for little). settle: what a lock decides
  // is kept from the panes and the trace until the lock is settled against
  // the combs a tone step either side (heard from an over's middle, a
  // signal may fit one as well at first); a band scanner, which tells
  // aliases itself and times overs by the symbols as they come, takes
  // them at once. Everything a run needs is allocated here.
  DeepReceiver(const SpeedProfile& profile, double centre, CharSink chars, SymbolSink symbols = nullptr,
               double span = 100, bool settle = true);
  // The same on a filter bank that receivers of its speed share (its tables
  // are constant: many receivers at one speed need building only once).
  DeepReceiver(std::shared_ptr<const deep::FilterBank> bank, double centre, CharSink chars,
               SymbolSink symbols = nullptr, double span = 100, bool settle = true);
  // The parts refer to each other.
  DeepReceiver(const DeepReceiver&) = delete;
  DeepReceiver& operator=(const DeepReceiver&) = delete;

  // Back to the state after construction: nothing heard, squelch closed.
  void Reset();
  // Any number of 8000/s samples; decides every symbol they complete.
  void Feed(const int16_t* samples, size_t count);

  // The lock's comb moved `hz` (whole tone steps): a band scanner that knows
  // the signal's comb puts a receiver locked on an alias of it right.
  void MoveLock(double hz) {
    if (locked_) MoveComb(hz);
  }

  bool Locked() const { return locked_; }
  // Signal power over noise power in 2500 Hz, dB, while locked.
  double Snr() const;
  // Hz from the centre: tracked while locked, the search's best guess otherwise.
  double Offset() const { return frequency_.Offset(); }

 private:
  // All that was heard, as after the construction, but for the front end and its count.
  void Forget();
  void Decimated();  // a baseband sample came in
  void Advance();    // searches and decides on the baseband up to the front end's Count()
  // After a carrier `carrier` Hz from the centre was found: the ring heard
  // again without it, when the lock may have been on it.
  void HearAgain(double carrier);
  void Search(uint64_t windowStart);
  void DecideSymbol();
  // The timing fitted again on the symbols since the lock, once the settling pairs have come.
  void Refit();
  bool Settled() const { return !settle_ || acquisition_.Settled(); }
  // The comb moved `hz` (a tone step) before the lock was settled.
  void MoveComb(double hz);
  void Emit(const DeepSymbol& s);   // printed, or kept until the lock is settled
  void Print(const DeepSymbol& s);  // to the panes when open, and to the trace

  // In the order they are built: each refers to those before it.
  const std::shared_ptr<const deep::FilterBank> sharedBank_;
  const deep::FilterBank& bank_;
  deep::FrontEnd front_;
  deep::Detector detector_;
  deep::Acquisition acquisition_;
  deep::TimingLoop timing_;
  deep::FrequencyLoop frequency_;
  deep::Squelch squelch_;
  CharSink chars_;
  SymbolSink symbols_;
  const bool settle_;
  bool locked_ = false;
  uint64_t decided_ = 0;
  uint64_t printedAt_ = 0;  // the front end's Count() when the last character was printed
  double pendingSteering_ = 0;  // the squelch's pending symbol's Decision::Steering
  PairText text_;
};
