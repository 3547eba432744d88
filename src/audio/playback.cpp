// SPDX-License-Identifier: GPL-3.0-or-later
// The output device, its two buffers, and the played-buffer notification.
#include "audio/playback.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "modem/modem_state.h"
#include "ui/alert.h"

namespace {
std::unique_ptr<WaveOut> Device;
std::unique_ptr<int16_t[]> Memory;  // 2 buffers of one symbol
WaveBuffer Headers[2];
int LevelDb = 0;
double Gain = 1;  // 10^(LevelDb / 20)
// The record of the playback started last, whose OutDone flags the device
// thread's notifications set; set by each start before the device opens.
std::atomic<ModemStateRecord*> Record{nullptr};

// Hands buffer b to the device at the transmit level.
void Write(WaveBuffer& b) {
  if (LevelDb != 0)
    for (unsigned i = 0; i < b.Samples; ++i) b.Data[i] = static_cast<int16_t>(b.Data[i] * Gain);
  Device->Write(b);
}
}  // namespace

void SetPlaybackLevel(int db) {
  LevelDb = std::clamp(db, TxLevelMin, TxLevelMax);
  Gain = std::pow(10.0, LevelDb / 20.0);
}

int PlaybackLevel() { return LevelDb; }

int16_t* PlaybackBuffer(unsigned b) { return Device ? Headers[b].Data : nullptr; }

std::string LostPlaybackDevice() { return Device && Device->Lost() ? Device->Name() : ""; }

void WritePlaybackBuffer(unsigned b) {
  if (Device) Write(Headers[b]);
}

void StartPlayback(ModemStateRecord& m, unsigned rate, unsigned samples) {
  Record = &m;
  m.OutDone[0] = false;
  m.OutDone[1] = false;
  WaveFormat format;
  format.SamplesPerSec = rate;
  Device = OpenChosenOutput(format, PlaybackCallback);
  if (!Device) {
    ShowAlert(AudioAlertTitle, CannotOpenText("Cannot Open Audio Output Device", ChosenOutputDevice));
    return;
  }
  Memory = std::make_unique<int16_t[]>(2 * samples);
  for (unsigned b = 0; b < 2; ++b) Headers[b] = {Memory.get() + b * samples, samples, b};
}

void PrimePlayback(const int16_t* idle) {
  if (!Device) return;
  for (unsigned b = 0; b < 2; ++b) {
    const unsigned n = Headers[b].Samples;
    if (b == 0 && std::strcmp(Record.load()->PttDelay, "ON") == 0) {
      std::fill_n(Headers[b].Data, n, int16_t{0});  // PTT delay: one symbol of silence
    } else {
      std::copy_n(idle, n, Headers[b].Data);
    }
    Write(Headers[b]);
  }
}

void StopPlayback() {
  if (!Device) return;
  Device->Reset();
  Device.reset();
  Memory.reset();
}

void PlaybackCallback(unsigned user) {
  ModemStateRecord* const m = Record.load();
  if (m && m->Transmitting && user < 2) m->OutDone[user] = true;
}
