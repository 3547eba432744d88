// SPDX-License-Identifier: GPL-3.0-or-later
// The squelch: a gate between the receiver's decision and its panes. A
// symbol's margin is how far (dB) its weakest decided tone stands above the
// strongest tone it did not decide on. The squelch opens when two symbols in
// a row have a margin of at least Level; while open, a symbol that keeps a
// fifth of Level passes, one below that is held back, and a second such
// symbol in a row closes the squelch. A transmission starts with idle
// symbols, so the two it takes to open cost no text. Off, nothing is gated.
#pragma once

struct Receiver;

constexpr int SquelchDefaultLevel = 5;                    // dB
constexpr int SquelchMinLevel = 1, SquelchMaxLevel = 40;  // dB

// dB by which r's decided tones' weakest peak (ToneMax) exceeds the
// strongest peak of the other tones, for the pair in RxTones (1..9, a <= b;
// a == b for one tone). 0 when nothing is decided, SquelchMaxLevel when no
// other tone stands above zero.
double DecisionMargin(const Receiver& r);
// After the decision of a symbol: whether its characters go to the panes.
// Opens and closes r's squelch; a close is told to r.Sink.
bool SquelchPasses(Receiver& r);
// r's squelch switched on or off at `level` dB; switched off, it is closed.
void SetSquelch(Receiver& r, bool on, int level);
