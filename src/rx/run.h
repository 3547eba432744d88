// SPDX-License-Identifier: GPL-3.0-or-later
// One receiver run over one symbol: the frame, symbol timing, the tone
// spectrum and the decision, in that order.
#pragma once
#include <cstdint>

#include "rx/receiver.h"

// Runs r at speed s over one symbol of source audio (s.SymbolLen samples at
// 8000/s); returns what it decided (also kept in r.Last).
const RunResult& RunReceiver(Receiver& r, const SpeedSetup& s, const int16_t* source);
