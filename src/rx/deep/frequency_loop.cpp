// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's frequency loop.
#include "rx/deep/frequency_loop.h"

#include <algorithm>

namespace deep {
namespace {
// The loop's gains per symbol, proportional and integral (the square of
// half the first: critically damped): a drift of 5 Hz a minute lags by
// about 0.4 Hz at speed 1, well inside what the halves' phase tells there
// (+-1 Hz), and a 10 Hz flutter is followed at speed 4.
constexpr double FreqGain = 0.15;
// The averaged excess of a probe just outside the band over the tone at the
// far end, relative to the strongest tone, that shows a one-step frequency
// error (the edge tone, in about a fifth of the symbols, there instead):
// about 0.1 to 0.2 then, as far below with the frequency right; noise
// alone scatters it by about 0.025 at the copy limit.
constexpr double OutsideLevel = 0.06;
// That alone, noise near the copy limit passes now and then: over a run of
// symbols with the bottom tone and none with the top one (or the other way
// round), one side reads far below and the other is noise against noise,
// and a few symbols of a probe's noise at 3 to 7 N0 moved a lock on the
// signal a step off for ten symbols (about 3 in 60 overs at speed 2, the
// 1 % point). The step is taken only when the comb there also fits the
// last symbols better by this much (N0, summed over about FitSymbols): one
// symbol with the signal's tone in the probe gives that tone's energy, 10
// to 25 N0 at the copy limit, thousands on a strong signal. The sum is
// held to at most that much for the comb as it is: a strong signal's
// thousands would otherwise hold the comb for dozens of symbols after a
// carrier dragged it a step off (under a carrier keyed mid-over, 4.5 and
// 7.3 % errors at 0 dB at speeds 2 and 4 instead of 3.8 and 3.0).
constexpr double StepEvidence = 12;
constexpr double FitSymbols = 12;
// A fading that spreads the tones (flutter) leaves a tone's matched filter
// a quarter of its energy or less (0.15 at speed 1 on 10 Hz flutter), and
// as little of the evidence: at 12 N0 too, the comb was held a step off
// (quick fading, flutter at -12 dB at speed 1: 44 -> 50 % errors; at 3,
// 37 %, and every flutter cell as good or better than without the test).
constexpr double SpreadStepEvidence = 3;

// The best pattern's energy with a phase for each tone: the strongest tone
// alone or the two strongest together.
double PlainBest(const cfloat* c) {
  double first = 0, second = 0;
  for (int k = 0; k < Tones; ++k) {
    const double m = std::abs(c[k]);
    if (m > first) second = first, first = m;
    else if (m > second) second = m;
  }
  return std::max(first * first, 0.5 * (first + second) * (first + second));
}
}  // namespace

double StepFit(const Window& w, int side) {
  cfloat shifted[Tones];  // the tones a step below, above
  for (int k = 0; k < Tones; ++k) {
    const int from = k + 2 * side - 1;
    shifted[k] = w.Whole[from < 0 ? Below : from == Tones ? Above : from];
  }
  return PlainBest(w.Whole) - PlainBest(shifted);
}

void FrequencyLoop::Lock(double offset) {
  offset_ = offset;
  drift_ = 0;
  outside_[0] = outside_[1] = 0;
  fit_[0] = fit_[1] = 0;
}

void FrequencyLoop::Track(double errorHz, bool heard) {
  if (heard) drift_ += 0.25 * FreqGain * FreqGain * errorHz;
  offset_ += drift_ + (heard ? FreqGain * errorHz : 0);
}

void FrequencyLoop::Probe(const Window& w, double n0) {
  double strongest = 0;
  for (int k = 0; k < Tones; ++k) strongest = std::max(strongest, static_cast<double>(std::norm(w.Whole[k])));
  for (int side = 0; side < 2; ++side) {
    const double out = std::norm(w.Whole[Below + side]), far = std::norm(w.Whole[side ? 0 : Tones - 1]);
    outside_[side] += ((out - far) / (n0 + strongest) - outside_[side]) * 0.1;
    fit_[side] = std::min(fit_[side] + StepFit(w, side) / n0 - fit_[side] / FitSymbols, StepEvidence);
  }
}

bool FrequencyLoop::StepOutside(bool spreading) {
  if (!(std::max(outside_[0], outside_[1]) > OutsideLevel && std::min(outside_[0], outside_[1]) < -OutsideLevel))
    return false;
  const int side = outside_[0] > outside_[1] ? 0 : 1;
  if (!(fit_[side] < -(spreading ? SpreadStepEvidence : StepEvidence))) return false;
  offset_ += (2 * side - 1) * spacing_;
  outside_[0] = outside_[1] = fit_[0] = fit_[1] = 0;
  return true;
}
}  // namespace deep
