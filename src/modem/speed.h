// Putting a speed profile and a centre frequency into force: the windows,
// band indices, waterfall columns and everything rendered from them.
#pragma once

// Loads the profile of the speed selector's item, resets the capture counters
// and receiver defaults, builds the windows, places the signal and renders
// the test waveforms. Never called while transmitting.
void ApplySpeed();

// The modem part of the window's start-up: the decoder's shift cleared and
// the selector's speed applied from scratch, centred at 1000 Hz, with the
// capture device not yet touched.
void StartModem();

// Moves the centre to f Hz and recomputes what depends on it: band edges and
// indices, marker columns, the idle symbol, the Morse identification and the
// tuning tone's phase step. f must keep the band inside 0..2000 Hz.
void SetCentreFrequency(unsigned f);

// Waterfall sensitivity from the slider position 1..5; other positions keep it.
void ApplyWaterfallGain();

// The windows of the current SymbolLen; ApplySpeed builds them in this order.
void BuildCwRamp();
void BuildShapeWindow();
void BuildToneWindow();
void BuildInputWindow();
