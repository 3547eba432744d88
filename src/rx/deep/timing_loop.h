// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's timing loop: the next symbol's start and the symbol
// period, steered by the phase difference of a pair's two tones, and moved
// at once to a nearby start or one alias away that fits clearly better.
#pragma once
#include <vector>

#include "rx/deep/filter_bank.h"

namespace deep {
class TimingLoop {
 public:
  explicit TimingLoop(const FilterBank& bank);
  void Reset() { Lock(0); }
  // Tracking from the symbol starting at input sample `start`, at the nominal period.
  void Lock(double start);
  double Next() const { return next_; }      // input sample at which the next symbol starts
  double Period() const { return period_; }  // input samples per symbol
  void Skip() { next_ += period_; }          // the next symbol passed undecided
  // Symbols from the lock to the next one, that one included.
  int SymbolsSinceLock() const;

  // Pairs of two tones after the lock that steer before decisions turn
  // coherent. `pair`: the symbol was a heard pair; true when it was the last.
  bool Settle(bool pair) { return pair && settling_ > 0 && --settling_ == 0; }
  bool Coherent() const { return settling_ == 0; }

  // Input samples: the start's error shown by the phases of tones a and b
  // (indexes 0..8, a != b), weighted by what the pair can tell.
  double PairError(const Window& w, int a, int b) const;
  // The heard symbol's coherent fit at every nearby start averaged in;
  // when one clearly fits better, timeError is set to move there at once
  // and true returned. pair: two tones; n0: the noise.
  bool Align(const Window& w, bool pair, double n0, double& timeError);
  // The period and next start steered by timeError (input samples); the
  // start of the symbol just decided.
  double Advance(double timeError);
  // The start moved by `samples`, the nearby starts' fits forgotten.
  void Move(double samples);
  // Best energies (over N0) of the previous symbol one alias earlier and
  // later, less that at its start, averaged; the start moved by an alias
  // when one side fits clearly better.
  void AliasFit(double earlier, double later);

 private:
  void Forget();  // the fits of nearby starts and aliases, after the start moved

  const FilterBank& bank_;
  double next_ = 0, period_ = 0, lockStart_ = 0;
  int settling_ = 0;
  double aliasFit_[2] = {};        // averaged best energy one alias earlier and later less at the start, N0
  std::vector<double> alignment_;  // averaged coherent fit at each fine start around the tracked one, N0
  int alignedPairs_ = 0;           // pairs of two tones in it
};
}  // namespace deep
