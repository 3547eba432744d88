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
}  // namespace

void FrequencyLoop::Lock(double offset) {
  offset_ = offset;
  drift_ = 0;
  outside_[0] = outside_[1] = 0;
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
  }
}

bool FrequencyLoop::StepOutside() {
  if (!(std::max(outside_[0], outside_[1]) > OutsideLevel && std::min(outside_[0], outside_[1]) < -OutsideLevel))
    return false;
  offset_ += outside_[0] > outside_[1] ? -spacing_ : spacing_;
  outside_[0] = outside_[1] = 0;
  return true;
}
}  // namespace deep
