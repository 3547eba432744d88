// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering of the 45 symbols as 16-bit audio under the symbol envelope.
#pragma once
#include <cstdint>

#include "modem/speed_setup.h"

// Each takes the setup of the speed being sent (or, for the test waves,
// received): its SymbolLen, tone offsets and ShapeWindow.

// Renders pair index `row` (0..44) around fc Hz into out: SymbolLen samples.
void RenderSymbol(const SpeedSetup& s, int16_t* out, int row, float fc);

// Renders all 45 rows of TestWaves around 900 Hz, whatever CentreFreq is.
void BuildTestWaves(const SpeedSetup& s);
