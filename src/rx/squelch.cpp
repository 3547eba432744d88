// The squelch's measure and gate, from the tone peaks the decision used.
#include "rx/squelch.h"

#include <cmath>

#include "rx/receive_sink.h"
#include "rx/receiver.h"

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
    return s.Open;
  }
  // One weak symbol inside an over is held back; the next good one prints
  // without waiting for two confident symbols again.
  const bool holds = margin >= s.Level / 5.0;
  if (!holds && s.Faltered) {
    s.Open = s.LastConfident = s.Faltered = false;
    if (r.Sink) r.Sink->SquelchClosed();
  } else {
    s.Faltered = !holds;
  }
  return holds;
}

void SetSquelch(Receiver& r, bool on, int level) {
  SquelchState& s = r.Squelch;
  s.On = on;
  s.Level = level;
  if (!on) s.Open = s.LastConfident = s.Faltered = false;
}
