// SPDX-License-Identifier: GPL-3.0-or-later
// A started engine with capture running on the virtual input, and helpers
// that feed it audio block by block the way the device delivers it.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/capture.h"
#include "engine_fixture.h"
#include "rx/receiver.h"
#include "station/headless.h"
#include "station/receive_road.h"

class ReceiverTest : public EngineTest {
 protected:
  ReceiverTest() {
    ResetReceiver(station.Main);
    form.Timer1.OnTimer = [this] { station.Road.RunReceivers(); };
    form.Timer3.OnTimer = [this] { station.Road.TakeCaptured(); };
    audio.CaptureSource = [this](int16_t* samples, unsigned count) {
      for (unsigned i = 0; i < count; ++i) samples[i] = next_ < signal_.size() ? signal_[next_++] : 0;
    };
  }
  ~ReceiverTest() override { station.Road.StopReceiving(); }

  // Start-up at a speed profile with capture running, as the window's activation leaves it.
  void StartReceiving(size_t speedIndex, std::optional<unsigned> centre = std::nullopt) {
    Start(speedIndex, centre);
    station.Road.StartReceiving();
  }

  // Audio the input records from now on; silence after its end.
  void Play(std::vector<int16_t> signal) {
    signal_ = std::move(signal);
    next_ = 0;
  }

  // One 2048-sample block recorded and one tick of the station's road.
  // Returns whether a receiver ran.
  bool FeedBlock() {
    audio.Advance(CaptureBlockLen);
    return station.Road.Tick();
  }

  // Feeds blocks until the receiver has run `runs` more times.
  void FeedRuns(int runs) {
    while (runs > 0) runs -= FeedBlock();
  }

  unsigned SymbolLen() const { return station.Speed().SymbolLen; }

 private:
  std::vector<int16_t> signal_;
  size_t next_ = 0;
};

// A steady sine at `hz`, peak `amplitude`, at 8000 samples/s.
inline std::vector<int16_t> Sine(double hz, double amplitude, size_t samples) {
  std::vector<int16_t> s(samples);
  for (size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 8000.0));
  return s;
}
