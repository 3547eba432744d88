// The squelch's measure and gate, from the tone peaks the decision used.
#include "rx/squelch.h"

#include <cmath>

#include "modem/modem_state.h"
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
  // The first two runs after start-up or a speed change analyse a history
  // that still holds silence or the old speed's audio: never confident.
  const bool warming = ModemState.BlocksUsed < 2 * ModemState.BlocksPerSymbol;
  const double margin = warming || a == 0 ? 0 : DecisionMargin(a, b);
  const bool confident = margin >= Squelch.Level;
  Squelch.Open = was ? margin >= Squelch.Level / 5.0 : confident && Squelch.LastConfident;
  Squelch.LastConfident = confident;
  if (was && !Squelch.Open && RxSink) RxSink->SquelchClosed();
  return Squelch.Open;
}
