// SPDX-License-Identifier: GPL-3.0-or-later
// Switching between receive and transmit: timers, controls, devices, queues.
#pragma once

// "Tx ON" / "Tx OFF": swaps Button1's caption and switches mode.
void Button1Click();
void EnterTransmit();
void EnterReceive();

// The refill tick's watch on the output. When the device was lost while
// transmitting: Tx OFF (PTT released, capture started, or awaited until the
// input is back), the operator told once naming the device; returns true.
// False, and nothing done, otherwise.
bool EndTransmissionIfOutputLost();
// Timer2's work as every face runs it: that watch, then the played buffer
// refilled at the station's speed.
void TransmitTick();

// A transmission that cannot go on (its PTT failed): back to receive; in a
// face that only sends (capture never started), playback just stops.
void EndTransmission();

// Before the program ends: playback stopped, PTT dropped, the port and the
// capture device closed. A keyed transmitter never outlives the program.
void ShutDownStation();
