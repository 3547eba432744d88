// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's timing loop.
#include "rx/deep/timing_loop.h"

#include <algorithm>
#include <cmath>

namespace deep {
namespace {
// Loop gains per symbol: timing (proportional, integral). The timing error
// is weighted by what its pair can tell, (dw / widest)^2, about 0.19 on
// average over a text's symbols, so the loop acts at about 0.13 and 0.01:
// damped near 0.7, and it learns a sound card's clock 1000 ppm off (8, 4 or
// 2 samples a symbol) in some 30 symbols.
constexpr double TimeGain = 0.7, RateGain = 0.05;
// The tracked start moves to another nearby start that fits the recent
// symbols better by this much (N0).
constexpr double AliasMargin = 1.5;
// Pairs of two tones in that fit before it can move the start: one pair's
// phases repeat at several nearby starts.
constexpr int AlignPairs = 6;
// Pairs of two tones after the acquisition that steer the timing before the
// decisions turn coherent, when the timing is fitted again on the symbols
// since the lock.
constexpr int SettlingPairs = 3;
}  // namespace

TimingLoop::TimingLoop(const FilterBank& bank) : bank_(bank), alignment_(2 * Turns + 1) { Reset(); }

void TimingLoop::Lock(double start) {
  next_ = lockStart_ = start;
  period_ = bank_.SymbolLen();
  settling_ = SettlingPairs;
  Forget();
}

int TimingLoop::SymbolsSinceLock() const {
  return static_cast<int>(std::lround((next_ - lockStart_) / bank_.SymbolLen())) + 1;
}

double TimingLoop::PairError(const Window& w, int a, int b) const {
  // Both tones of a pair start in phase, so their phase difference is the
  // start's error times their frequency difference.
  const double dw = 2 * Pi * (bank_.ToneHz(a) - bank_.ToneHz(b)) / InputRate;  // rad per input sample
  const double widest = 2 * Pi * (bank_.ToneHz(Tones - 1) - bank_.ToneHz(0)) / InputRate;
  double error = -std::arg(std::complex<double>(w.Whole[a]) * std::conj(std::complex<double>(w.Whole[b]))) / dw;
  error *= (dw / widest) * (dw / widest);
  return error;
}

bool TimingLoop::Align(const Window& w, bool pair, double n0, double& timeError) {
  // A pair's phase repeats every 1 / (its frequency difference), so the
  // tracking can hold a start off by that much; the fit over many
  // different pairs cannot.
  cfloat c[Tones];
  for (int t = -Turns; t <= Turns; ++t) {
    bank_.Turn(w.Whole, t, c);
    alignment_[t + Turns] += (bank_.BestEnergy(c, true) / n0 - alignment_[t + Turns]) * 0.05;
  }
  if (pair) ++alignedPairs_;
  const int best = static_cast<int>(std::max_element(alignment_.begin(), alignment_.end()) - alignment_.begin()) - Turns;
  if (alignedPairs_ < AlignPairs || std::abs(best) < 4 || !(alignment_[best + Turns] > alignment_[Turns] + AliasMargin))
    return false;
  timeError = best * bank_.TurnStep() / TimeGain;  // moved there at once
  Forget();
  return true;
}

double TimingLoop::Advance(double timeError) {
  period_ += RateGain * std::clamp(timeError, -1.0 * Turns, 1.0 * Turns);
  const double start = next_;
  next_ += period_ + TimeGain * timeError;
  return start;
}

void TimingLoop::Move(double samples) {
  next_ += samples;
  Forget();
}

void TimingLoop::AliasFit(double earlier, double later) {
  const double alias = bank_.Alias();
  const double fit[2] = {earlier, later};
  for (int side = 0; side < 2; ++side) aliasFit_[side] += (fit[side] - aliasFit_[side]) * 0.05;
  for (int side = 0; side < 2; ++side)
    if (aliasFit_[side] > AliasMargin) {
      Move((2 * side - 1) * alias);
      break;
    }
}

void TimingLoop::Forget() {
  std::fill(alignment_.begin(), alignment_.end(), 0.0);
  alignedPairs_ = 0;
  aliasFit_[0] = aliasFit_[1] = 0;
}
}  // namespace deep
