// SPDX-License-Identifier: GPL-3.0-or-later
// The squelch's measure and gate, from the tone peaks the decision used.
#include "rx/squelch.h"

#include <cmath>

#include "rx/receive_sink.h"
#include "rx/receiver.h"

namespace {
// dB below the over's mean margin at which a symbol no longer holds it.
constexpr double OverDrop = 10;
// Symbols over which the over's mean margin follows the signal.
constexpr double OverMarginSymbols = 16;
constexpr double OverMarginCap = 25;  // dB
}  // namespace

double DecisionMargin(const Receiver& r) {
  const int a = r.RxTones[0], b = r.RxTones[1];
  if (a == 0) return 0;
  const double weakest = std::fmin(r.ToneMax[a - 1], r.ToneMax[b - 1]);
  double other = 0;
  for (int t = 1; t <= 9; ++t)
    if (t != a && t != b) other = std::fmax(other, r.ToneMax[t - 1]);
  if (other <= 0) return weakest > 0 ? SquelchMaxLevel : 0;  // nothing else in the band: as clean as it gets
  return 20 * std::log10(weakest / other);
}

bool SquelchPasses(Receiver& r) {
  SquelchState& s = r.Squelch;
  if (!s.On) return true;
  // The first two runs after start-up or a speed change analyse a history
  // that still holds silence or the old speed's audio: never confident.
  const bool warming = r.Runs < 2;
  const double margin = warming ? 0 : DecisionMargin(r);
  if (!s.Open) {
    const bool confident = margin >= s.Level;
    s.Open = confident && s.LastConfident;
    s.LastConfident = confident;
    s.OverMargin = 0;  // set by the over's first pair
    return s.Open;
  }
  // A symbol holds the over while it keeps a fifth of Level and stays within
  // OverDrop of the over's mean margin: the symbols after a strong over's end
  // are noise a few dB above nothing, far below what the over kept, while
  // near the threshold the fifth of Level is the test as before.
  const bool strong = s.OverMargin - OverDrop > s.Level / 5.0;
  const bool holds = margin >= s.Level / 5.0 && margin >= s.OverMargin - OverDrop;
  const bool idle = r.RxTones[0] == 5 && r.RxTones[1] == 5;
  // One weak symbol inside an over is held back; the next good one prints
  // without waiting for two confident symbols again. In a strong over a weak
  // symbol right after the idle tone ends the over at once: every
  // transmission ends with idle symbols, and what follows them is the first
  // of the noise.
  if (!holds && (s.Faltered || (s.AfterIdle && strong))) {
    s.Open = s.LastConfident = s.Faltered = s.AfterIdle = false;
    if (r.Sink) r.Sink->SquelchClosed();
  } else {
    s.Faltered = !holds;
    s.AfterIdle = holds && idle;
    // Pairs only: a lone tone (the idle symbol) keeps all the power and
    // stands some 5 dB higher than a pair's weaker tone.
    const bool pair = r.RxTones[0] != r.RxTones[1];
    // Past OverMarginCap a symbol is clean whatever its margin: a noiseless
    // signal's margins (tens of dB, varying) say nothing of where it ends.
    const double clean = std::fmin(margin, OverMarginCap);
    if (holds && pair)
      s.OverMargin = s.OverMargin == 0 ? static_cast<float>(clean)
                                       : static_cast<float>(s.OverMargin + (clean - s.OverMargin) / OverMarginSymbols);
  }
  return holds;
}

void SetSquelch(Receiver& r, bool on, int level) {
  SquelchState& s = r.Squelch;
  s.On = on;
  s.Level = level;
  if (!on) s = SquelchState{false, level, false, false, false, false, 0};
}
