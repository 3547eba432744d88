// SPDX-License-Identifier: GPL-3.0-or-later
// Transmit frequency hold: the AFC moves the receiver, while the transmitter
// stays where the operator (a click on the waterfall) put it. Off, as
// described, the AFC moves the whole station.
#pragma once

void SetTxHold(bool on);
bool TxHold();
