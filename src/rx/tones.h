// SPDX-License-Identifier: GPL-3.0-or-later
// Tone detection: the spectrum of the symbol at SyncOffset on the tone
// display, each tone's peak, one tone or two, the characters in the receive
// panes, and the AFC.
#pragma once

struct Receiver;
struct SpeedSetup;

// Paints the tone display black, outlined with the canvas's current pen.
void ClearToneDisplay(Receiver& r);
// The windowed symbol of History at SyncOffset transformed, its band drawn
// as bars on the tone display and kept in ToneMags.
void MeasureTones(Receiver& r, const SpeedSetup& s);
// From ToneMags: peaks, the pair, the characters into the panes, the AFC
// count and step, and the run's result. An all-zero symbol is neither
// decoded nor measured.
void DecodeTones(Receiver& r, const SpeedSetup& s);
