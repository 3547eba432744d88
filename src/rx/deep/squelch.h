// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's squelch, on its own likelihoods: each decided symbol
// is held until the next one is decided, then let through to the panes or
// not; it tells when the signal has gone (not merely faded).
#pragma once
#include <cstdint>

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

namespace deep {
// Levels of the best pattern's log-likelihood ratio against noise alone
// (nats): about 1 on noise, 8 and more for a pair at the copy limit.
constexpr double SymbolLevel = 1.5;  // a symbol above noise: it may be printed and it steers the loops
constexpr double PrintLevel = 3.5;   // a symbol and the next, on average, to be printed

class Squelch {
 public:
  void Reset();  // closed, nothing pending
  // At a lock: open, nothing pending; symbols starting up to input sample
  // `leadingUntil` (the acquisition's latest) may still be noise before the signal.
  void Open(double leadingUntil);
  // True for a symbol from `start` that is noise before the signal, which
  // the acquisition's fit took in: it goes to the trace only and steers
  // nothing. The signal begins at a symbol clearly above noise.
  bool Leading(double start, double likelihood);
  void Average(double likelihood) { level_ += (likelihood - level_) * 0.25; }

  bool HasPending() const { return havePending_; }
  const DeepSymbol& Pending() const { return pending_; }
  // With the next symbol decided (likelihood, energy |a.c|^2 / (E N0)),
  // before it is held: true when the signal has gone, not faded.
  bool Gone(double likelihood, double energy) const;
  // The pending symbol, its Open set on the next symbol's likelihood and energy (0, 0: none comes).
  DeepSymbol Release(double nextLikelihood, double nextEnergy);
  void Hold(const DeepSymbol& s, double energy);

  // Until a lock's comb is settled against its tone-step aliases, what is
  // let out is kept here, oldest first, to be decided again should the
  // comb move a step, and printed once it is settled (or its symbol is
  // about to leave the receiver's ring).
  static constexpr int MostKept = 32;
  void Keep(const DeepSymbol& s);  // while Kept() < MostKept
  int Kept() const { return kept_; }
  const DeepSymbol& Oldest() const { return keptSymbols_[first_]; }
  DeepSymbol TakeOldest();
  // f on every symbol decided but not yet printed: the kept ones and the pending one.
  template <class F>
  void EachHeld(F f) {
    for (int i = 0; i < kept_; ++i) f(keptSymbols_[(first_ + i) % MostKept]);
    if (havePending_) f(pending_);
  }
  // After the held symbols were decided again: each kept one let through
  // or not again, as Release does, on its likelihood and the next one's.
  void Rejudge();

 private:
  double level_ = 0;  // averaged log-likelihood ratio of decided symbols
  double leadingUntil_ = -1;
  DeepSymbol pending_{};
  double pendingEnergy_ = 0;
  bool havePending_ = false;
  DeepSymbol keptSymbols_[MostKept]{};  // a ring from first_
  int first_ = 0, kept_ = 0;
};
}  // namespace deep
