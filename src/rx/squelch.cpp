// The squelch's measure and gate, from the tone peaks the decision used.
#include "rx/squelch.h"

#include <cmath>

#include "rx/receive_sink.h"
#include "rx/tones.h"

SquelchRecord Squelch;

double DecisionMargin(int a, int b) {
  const double weakest = std::fmin(ToneMax[a - 1], ToneMax[b - 1]);
  double other = 0;
  for (int t = 1; t <= 9; ++t)
    if (t != a && t != b) other = std::fmax(other, ToneMax[t - 1]);
  if (other <= 0) return weakest > 0 ? SquelchMaxLevel : 0;  // nothing else in the band: as clean as it gets
  return 20 * std::log10(weakest / other);
}

bool SquelchPasses(int a, int b) {
  if (!Squelch.On) return true;
  const bool was = Squelch.Open;
  Squelch.Open = a > 0 && DecisionMargin(a, b) >= Squelch.Level;
  if (was && !Squelch.Open && RxSink) RxSink->SquelchClosed();
  return Squelch.Open;
}
