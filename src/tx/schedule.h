// SPDX-License-Identifier: GPL-3.0-or-later
// Text encoding and the transmit schedule: one playback buffer refilled per
// played buffer, one typed character taken into the queue per refill.
#pragma once
#include "modem/speed_setup.h"
#include "tx/transmit_sink.h"

// Put into Memo4 by a macro's {RX}: the type-ahead is taken up to it and no
// further, and the station goes back to receive once what came before it has
// gone out. No key types it and it is not sent.
constexpr char ReceiveMark = '\x1e';

// Where the next refill takes its samples from, in priority order.
enum class TxSource { Tune, CwId, Queued, Idle };
TxSource NextTxSource();

// Appends ch's row numbers to TxQueue: two for "?", "@", "=", one for a
// character of MainAlphabet, none otherwise. ch is never NUL.
void EncodeChar(char ch);
// Whether EncodeChar queues anything for ch.
bool Sendable(char ch);

// Refills playback buffer OutIndex, hands it to the device, takes the next
// character from Memo4 into the queue and Memo5 (none while Memo4 starts with
// ReceiveMark), and moves to the other buffer. A buffer is one symbol of s;
// `sent` (may be null) hears of each character taken that goes on the air.
void FillTxBuffer(const SpeedSetup& s, TransmitSink* sent);

// Timer2 tick: refills when buffer OutIndex has been played.
void Timer2Timer(const SpeedSetup& s, TransmitSink* sent);
