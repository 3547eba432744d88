// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a speed profile and a centre frequency into force across the
// station: the shared record, the receiver, the transmitter's renderings and
// the switches.
#pragma once
#include <cstddef>

// Loads profile `index` (0..SpeedCount - 1; any other index changes nothing),
// resets the capture counters and receiver defaults, builds the windows,
// places the signal and renders the test waveforms. Never called while
// transmitting.
void ApplySpeed(size_t index);

// The modem part of the start-up: the decoder's shift cleared and speed
// profile `index` applied from scratch (an index out of range applies
// none), centred at 1000 Hz, with the capture device not yet touched.
void StartModem(size_t index);

// Moves the centre to f Hz and recomputes what depends on it: the receiver's
// band and markers, the idle symbol, the Morse identification and the tuning
// tone's phase step. f must keep the band inside 0..2000 Hz.
void SetCentreFrequency(unsigned f);

// Waterfall sensitivity from the slider position 1..5; other positions keep it.
void ApplyWaterfallGain();

// Shows the switch states that ApplySpeed has just set (AFC, print and
// AutoSync on, tune off) in the toggles' captions and the indicators.
void ShowSwitchStates();
