// SPDX-License-Identifier: GPL-3.0-or-later
// Capture while receiving: eight 2048-sample buffers queued on the chosen
// input (the default unless one was chosen), a ready queue filled by the device thread, and the ring that
// Timer3 moves each filled buffer into.
#pragma once
#include <cstdint>
#include <functional>

#include "modem/modem_state.h"

// The capture counts and the ready queue are the station's record, handed to
// each call here (the device thread's notifications use the one StartCapture
// was handed).

// The last eight captured blocks, block s at sample 2048 s; block number n
// of BlocksIn goes to ring block n mod 8.
extern int16_t CaptureRing[CaptureBufferCount * CaptureBlockLen];

// Opens the input at `rate` samples/s, allocates and queues the eight buffers
// and starts recording. Shows "Cannot Open Audio Input Device" (and the
// chosen device's name) when the device cannot be opened.
void StartCapture(ModemStateRecord& m, unsigned rate);
// Stops, takes every buffer back, releases the buffers and closes the device.
// No longer waits for a lost device.
void StopCapture();
// The input is expected back after a device was lost: the next start that
// fails, and each Timer3 tick while none is open, retry quietly, 1 s after
// the loss and then at doubling waits up to 8 s, until one succeeds.
void AwaitInputDevice();
// Hands all eight buffers to the device (one it still holds is not doubled).
void QueueCaptureBuffers();
// Pause and resume around a speed change; the device stays open and keeps
// its buffers. Nothing when no device is open.
void PauseCapture();
void ResumeCapture();
// Device notification: buffer `user` (0..7) is filled. Notes it in the ready
// queue of the capture's record under the ready-queue lock (a short lock
// shared with the UI thread, never held around a device call), sets
// AudioArrived and then, outside the lock, calls CaptureWake when set;
// touches nothing else.
void CaptureCallback(unsigned user);
// Runs on the device thread after each notification: the window wakes its
// idle Timer3 with it. Set or cleared only while no capture runs.
extern std::function<void()> CaptureWake;
// Empties the ready queue under the same exclusion as the notification.
void EmptyReadyQueue(ModemStateRecord& m);
// The largest sample magnitude (0..32768) in the last `blocks` (1..8) blocks
// moved into the ring; 0 before the first.
unsigned CapturePeak(const ModemStateRecord& m, unsigned blocks);
// Timer3 tick: moves the oldest filled buffer into the ring and hands it
// back to the device. One block per tick; returns whether it moved one. A
// device found lost is closed and reported once, naming it; capture then
// comes back by itself (above).
bool Timer3Timer(ModemStateRecord& m);
