// SPDX-License-Identifier: GPL-3.0-or-later
// The input device, its buffers, the ready queue and the capture ring. Only
// CaptureCallback runs on the device thread; the ready queue is the one
// structure it shares with the UI thread, under ReadyLock: a short lock,
// never held around a device call or a copy.
#include "audio/capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "audio/wave_device.h"
#include "ui/alert.h"
#include "ui/form.h"

int16_t CaptureRing[CaptureBufferCount * CaptureBlockLen];
std::function<void()> CaptureWake;

namespace {
std::unique_ptr<WaveIn> Device;
std::unique_ptr<int16_t[]> Memory;  // 8 x 2048 samples, only while open
WaveBuffer Headers[CaptureBufferCount];
std::mutex ReadyLock;
// The record of the capture started last, whose ready queue the device
// thread's notifications fill; set by each start before the device opens.
std::atomic<ModemStateRecord*> Record{nullptr};

// After a device was lost: capture is wanted back at Rate, and the next try
// to open the input is due at RetryAt. Waits double from 1 s up to 8 s.
using Clock = std::chrono::steady_clock;
constexpr Clock::duration FirstRetry = std::chrono::seconds(1), LongestRetry = std::chrono::seconds(8);
bool AwaitingDevice = false;
unsigned Rate;
Clock::time_point RetryAt;
Clock::duration RetryWait;

void RetryLater() {
  RetryAt = Clock::now() + RetryWait;
  RetryWait = std::min(2 * RetryWait, LongestRetry);
}

// Closes a lost device without asking anything of it, empties the ready
// queue it filled, and waits for its return. True when it was lost.
bool DropLostDevice(ModemStateRecord& m) {
  if (!Device || !Device->Lost()) return false;
  const std::string name = Device->Name();
  Device.reset();
  Memory.reset();
  EmptyReadyQueue(m);
  AwaitInputDevice();
  RetryLater();
  // Last: the window's warning runs an event loop, whose ticks find all settled.
  ShowAlert(AudioAlertTitle, "Audio input device " + name + " stopped; receiving resumes when it is back");
  return true;
}
}  // namespace

void AwaitInputDevice() {
  AwaitingDevice = true;
  RetryWait = FirstRetry;
  RetryAt = Clock::now();
}

void StartCapture(ModemStateRecord& m, unsigned rate) {
  Rate = rate;
  Record = &m;
  WaveFormat format;
  format.SamplesPerSec = rate;
  Device = OpenChosenInput(format, CaptureCallback);
  Memory.reset(Device ? new (std::nothrow) int16_t[CaptureBufferCount * CaptureBlockLen] : nullptr);
  if (!Device || !Memory) {
    Device.reset();  // no buffers may be queued without memory behind them
    Memory.reset();
    if (AwaitingDevice) RetryLater();
    else ShowAlert(AudioAlertTitle, CannotOpenText("Cannot Open Audio Input Device", ChosenInputDevice));
    return;
  }
  AwaitingDevice = false;
  for (unsigned i = 0; i < CaptureBufferCount; ++i) Headers[i] = {Memory.get() + i * CaptureBlockLen, CaptureBlockLen, i};
  QueueCaptureBuffers();
  Device->Start();
}

void StopCapture() {
  AwaitingDevice = false;
  if (!Device) return;
  Device->Stop();
  Device->Reset();  // every queued buffer comes back through the ready queue
  Memory.reset();
  Device.reset();
}

void QueueCaptureBuffers() {
  if (!Device) return;
  for (WaveBuffer& h : Headers) Device->AddBuffer(h);
}

void PauseCapture() {
  if (Device) Device->Stop();
}

void ResumeCapture() {
  if (Device) Device->Start();
}

void CaptureCallback(unsigned user) {
  ModemStateRecord* const record = Record.load();
  if (!record) return;
  ModemStateRecord& m = *record;
  m.AudioArrived = true;
  {
    std::lock_guard<std::mutex> lock(ReadyLock);
    // Room for all eight buffers, so no filled buffer is ever dropped from
    // circulation however long the UI thread is held up.
    if (m.ReadyCount < CaptureBufferCount && user < CaptureBufferCount) m.ReadyQueue[m.ReadyCount++] = user + 1;
  }
  if (CaptureWake) CaptureWake();
}

void EmptyReadyQueue(ModemStateRecord& m) {
  std::lock_guard<std::mutex> lock(ReadyLock);
  std::memset(m.ReadyQueue, 0, sizeof m.ReadyQueue);
  m.ReadyCount = 0;
}

unsigned CapturePeak(const ModemStateRecord& m, unsigned blocks) {
  const unsigned in = m.BlocksIn;
  unsigned peak = 0;
  for (unsigned k = 0; k < std::min({blocks, in, CaptureBufferCount}); ++k) {
    const int16_t* block = CaptureRing + (in - 1 - k) % CaptureBufferCount * CaptureBlockLen;
    for (unsigned i = 0; i < CaptureBlockLen; ++i) peak = std::max(peak, static_cast<unsigned>(std::abs(block[i])));
  }
  return peak;
}

bool Timer3Timer(ModemStateRecord& m) {
  if (DropLostDevice(m)) return false;
  if (!Device && AwaitingDevice && Clock::now() >= RetryAt) {
    EmptyReadyQueue(m);
    StartCapture(m, Rate);
    return false;
  }
  unsigned b;
  {
    std::lock_guard<std::mutex> lock(ReadyLock);
    // Numbers that a stop left behind point into released memory; they wait
    // for the emptying at the next start.
    if (m.ReadyQueue[0] == 0 || !Device) return false;
    b = m.ReadyQueue[0] - 1;
    std::memmove(m.ReadyQueue, m.ReadyQueue + 1, sizeof m.ReadyQueue - sizeof m.ReadyQueue[0]);
    m.ReadyQueue[CaptureBufferCount - 1] = 0;
    --m.ReadyCount;
  }
  Ui.Timer3->SetEnabled(false);
  std::memcpy(CaptureRing + m.BlocksIn % CaptureBufferCount * CaptureBlockLen, Headers[b].Data,
              CaptureBlockLen * sizeof CaptureRing[0]);
  ++m.BlocksIn;
  Device->AddBuffer(Headers[b]);
  Ui.Timer3->SetEnabled(true);
  return true;
}
