// SPDX-License-Identifier: GPL-3.0-or-later
// The Morse identification: "DE " and the call sign, rendered for the centre
// in force and sent block by block on "CW I/D".
#pragma once
#include "modem/modem_state.h"

// Each call is handed the station's record: its MyCall and the
// identification's state.

// Renders "DE " + MyCall at f Hz into CwIdSamples and sets CwIdBlocks. A call
// sign too long for the 128000 samples is cut after the last whole element
// that fits; a character outside ',' .. 'Z' (other than the space) renders
// as the 1600-sample character gap alone.
void MakeCwId(ModemStateRecord& m, float f);

// A centre change to f Hz: the identification of the call sign in force now,
// rendered at once while it is being sent, otherwise when it is next started
// (it is only ever played from its start).
void RenderCwIdLater(ModemStateRecord& m, float f);

// Starts sending the rendered identification, or refuses when MyCall is
// "NOCALL".
void StartCwId(ModemStateRecord& m);
