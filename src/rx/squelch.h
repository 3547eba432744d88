// The squelch: a gate between the described receiver's decision and its
// panes. A symbol's characters reach the panes only while the decision is
// confident: its weakest decided tone stands at least Level dB above the
// strongest tone it did not decide on. Off, nothing is gated.
#pragma once

constexpr int SquelchDefaultLevel = 8;  // dB
constexpr int SquelchMinLevel = 1, SquelchMaxLevel = 40;  // dB

struct SquelchRecord {
  bool On = false;
  int Level = SquelchDefaultLevel;  // dB, SquelchMinLevel..SquelchMaxLevel
  bool Open = false;                // the last symbol passed (always false while off)
};
extern SquelchRecord Squelch;

// dB by which the decided tones' weakest peak (ToneMax) exceeds the
// strongest peak of the other tones; `a` <= `b` are the decided tone
// numbers 1..9 (a == b for one tone). 0 when nothing else stands below.
double DecisionMargin(int a, int b);
// After the decision of a symbol (a = b = 0 for one without any tone):
// whether its characters go to the panes. Opens and closes the squelch; a
// close is told to RxSink.
bool SquelchPasses(int a, int b);
