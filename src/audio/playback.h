// SPDX-License-Identifier: GPL-3.0-or-later
// Playback while transmitting: two one-symbol buffers on the chosen output,
// refilled alternately by the transmit scheduler as the device reports them.
#pragma once
#include <cstdint>
#include <string>

#include "audio/wave_device.h"
#include "modem/modem_state.h"

// Opens the output at `rate` samples/s and allocates both buffers of
// `samples` each (a symbol of the speed being sent); nothing
// plays until PrimePlayback (once the PTT is confirmed keyed). `m` is the
// station's record: its PttDelay, Transmitting and OutDone flags serve
// this playback and its notifications from then on.
// Shows "Cannot Open Audio Output Device" (and the chosen device's name) when
// the device cannot be opened; nothing is played elsewhere.
void StartPlayback(ModemStateRecord& m, unsigned rate, unsigned samples);
// Buffer 0 silent when PttDelay is "ON", else `idle` (the idle symbol, a
// buffer's samples); buffer 1 idle; both handed to the device. Nothing when it
// is closed.
void PrimePlayback(const int16_t* idle);
// Resets and closes the device and releases the buffers.
void StopPlayback();
// Device notification: buffer `user` has been played. Sets its OutDone flag
// while Transmitting (of the record StartPlayback was handed), nothing else.
void PlaybackCallback(unsigned user);

// The transmit level, -30..0 dB (whole dB): every buffer handed to the device
// is scaled by it, truncated toward zero. 0 dB, the default, leaves the
// samples exactly as synthesised.
constexpr int TxLevelMin = -30, TxLevelMax = 0;
void SetPlaybackLevel(int db);
int PlaybackLevel();

// The name of the open output when it has been lost, else "" (also when
// none is open).
std::string LostPlaybackDevice();

// The open device's buffer b (0 or 1), a symbol's samples; null when closed.
int16_t* PlaybackBuffer(unsigned b);
// Hands buffer b to the device again; nothing when closed.
void WritePlaybackBuffer(unsigned b);
