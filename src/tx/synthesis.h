// Rendering of the 45 symbols as 16-bit audio under the symbol envelope.
#pragma once

// Renders SymbolWaves row `row` (pair index 0..44) at CentreFreq: the first
// SymbolLen samples; the rest of the row is left as it was.
void BuildSymbolWave(int row);

// Renders all 45 rows of TestWaves around 900 Hz, whatever CentreFreq is.
void BuildTestWaves();
