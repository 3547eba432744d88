// SPDX-License-Identifier: GPL-3.0-or-later
// The setup each speed's receivers and transmitter are handed.
#pragma once
#include <cstddef>

#include "modem/speed.h"

// A speed's setup: its profile and the lengths and windows that follow from
// it, built once and then only read, so that any number of receivers and the
// transmitter share it. SymbolLen is a power of two up to MaxSymbolLen, so a
// symbol never straddles the end of the capture ring; it need not be a whole
// number of capture blocks.
struct SpeedSetup {
  SpeedProfile Profile;
  unsigned SymbolLen;  // samples at 8000/s
  unsigned HalfLen;    // the symbol's samples at 4000/s
  float ShapeWindow[MaxSymbolLen];    // the symbol envelope, 0..1
  float ToneWindow[MaxSymbolLen / 2];  // the envelope at 4000/s, times 3
  float InputWindow[MaxSymbolLen];    // the receive transform's window, 16-bit samples to -1..1
};
// The setup of profile p (SymbolLen a power of two up to MaxSymbolLen).
void BuildSpeedSetup(const SpeedProfile& p, SpeedSetup& s);
// The setup of profile `index` (0..SpeedCount - 1), built on first use.
const SpeedSetup& SetupOfSpeed(size_t index);
