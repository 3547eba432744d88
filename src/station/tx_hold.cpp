// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit frequency hold's switch; the station's AFC step reads it.
#include "station/tx_hold.h"

namespace {
bool Held = false;
}

void SetTxHold(bool on) { Held = on; }
bool TxHold() { return Held; }
