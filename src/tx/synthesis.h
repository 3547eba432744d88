// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering of the 45 symbols as 16-bit audio under the symbol envelope.
#pragma once
#include "modem/speed_setup.h"

// Each takes the setup of the speed being sent (or, for the test waves,
// received): its SymbolLen, tone offsets and ShapeWindow.

// Renders SymbolWaves row `row` (pair index 0..44) at CentreFreq: the first
// SymbolLen samples; the rest of the row is left as it was.
void BuildSymbolWave(const SpeedSetup& s, int row);

// A centre change: the idle symbol (row 0) is rendered at once while
// transmitting, otherwise only marked, and PrepareIdleSymbol renders it
// before the transmitter first plays it.
void RenderIdleLater(const SpeedSetup& s);
void PrepareIdleSymbol(const SpeedSetup& s);

// Renders all 45 rows of TestWaves around 900 Hz, whatever CentreFreq is.
void BuildTestWaves(const SpeedSetup& s);
