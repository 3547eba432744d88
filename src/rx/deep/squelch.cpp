// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's squelch.
#include "rx/deep/squelch.h"

namespace deep {
namespace {
constexpr double CloseLevel = 2.5;  // averaged over the last symbols, to let go
// The chosen pattern's energy over N0 that tells a faded signal from noise
// (where the best of 45 patterns averages about 4.4).
constexpr double FadeEnergy = 8;
}  // namespace

void Squelch::Reset() {
  level_ = pendingEnergy_ = 0;
  leadingUntil_ = -1;
  havePending_ = false;
  first_ = kept_ = 0;
}

void Squelch::Open(double leadingUntil) {
  level_ = PrintLevel;
  leadingUntil_ = leadingUntil;
  havePending_ = false;
}

bool Squelch::Leading(double start, double likelihood) {
  if (start <= leadingUntil_ && likelihood < PrintLevel) return true;
  leadingUntil_ = -1;
  return false;
}

bool Squelch::Gone(double likelihood, double energy) const {
  // Two symbols in a row at noise level end a signal whatever went before.
  const bool noise = likelihood < SymbolLevel && energy < FadeEnergy;
  const bool gone = noise && havePending_ && pending_.Likelihood < SymbolLevel && pendingEnergy_ < FadeEnergy;
  const bool faded = energy >= FadeEnergy || (havePending_ && pendingEnergy_ >= FadeEnergy);
  return (level_ < CloseLevel && !faded) || gone;
}

DeepSymbol Squelch::Release(double nextLikelihood, double nextEnergy) {
  DeepSymbol s = pending_;
  // Inside a signal (the average high, the next symbol above noise) a weak
  // symbol's best guess prints too: more often right than not, where
  // leaving it out is always an error; and so do two symbols in a fade,
  // weak at the averaged amplitude but each clearly above noise.
  s.Open = (s.Likelihood >= SymbolLevel && s.Likelihood + nextLikelihood >= 2 * PrintLevel) ||
           (level_ >= PrintLevel && nextLikelihood >= SymbolLevel) ||
           (pendingEnergy_ >= FadeEnergy && nextEnergy >= FadeEnergy);
  havePending_ = false;
  return s;
}

void Squelch::Hold(const DeepSymbol& s, double energy) {
  pending_ = s;
  pendingEnergy_ = energy;
  havePending_ = true;
}

void Squelch::Keep(const DeepSymbol& s) {
  keptSymbols_[(first_ + kept_++) % MostKept] = s;
}

void Squelch::Rejudge() {
  for (int i = 0; i < kept_; ++i) {
    DeepSymbol& s = keptSymbols_[(first_ + i) % MostKept];
    const double next = i + 1 < kept_ ? keptSymbols_[(first_ + i + 1) % MostKept].Likelihood
                                      : havePending_ ? pending_.Likelihood : 0;
    s.Open = s.Likelihood >= SymbolLevel &&
             (s.Likelihood + next >= 2 * PrintLevel || (level_ >= PrintLevel && next >= SymbolLevel));
  }
}

DeepSymbol Squelch::TakeOldest() {
  const DeepSymbol s = keptSymbols_[first_];
  first_ = (first_ + 1) % MostKept;
  --kept_;
  return s;
}
}  // namespace deep
