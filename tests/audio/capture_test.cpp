// SPDX-License-Identifier: GPL-3.0-or-later
// Capture over the virtual input: buffer order, the ready queue (which holds
// every filled buffer, however long Timer3 is held up), the ring, the pause
// around a speed change, stop and start around a transmission.
#include "audio/capture.h"

#include <thread>

#include "../rx/receiver_fixture.h"
#include "modem/speed.h"
#include "station/speed.h"
#include "station/station.h"
#include "station/switching.h"

namespace {
std::vector<unsigned> Waiting() {
  std::vector<unsigned> q;
  for (unsigned i = 0; i < TheStation().Record().ReadyCount; ++i) q.push_back(TheStation().Record().ReadyQueue[i]);
  return q;
}
}  // namespace

class Capture : public ReceiverTest {
 protected:
  // Sample i of the recording is i mod 30000: every block is recognisable.
  void SetUp() override {
    std::vector<int16_t> s(64 * CaptureBlockLen);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 30000);
    Play(s);
  }
  // Ring block r holds recorded block n.
  static bool RingHolds(unsigned r, unsigned n) {
    for (unsigned i = 0; i < CaptureBlockLen; ++i)
      if (CaptureRing[r * CaptureBlockLen + i] != static_cast<int16_t>((n * CaptureBlockLen + i) % 30000)) return false;
    return true;
  }
};

TEST_F(Capture, OpensEightBuffersAtTheRate) {
  StartReceiving(1);
  EXPECT_EQ(audio.InputsOpened, 1u);
  EXPECT_EQ(audio.LastFormat.SamplesPerSec, 8000u);
  EXPECT_EQ(audio.LastFormat.Channels, 1u);
  EXPECT_EQ(audio.LastFormat.BitsPerSample, 16u);
  EXPECT_FALSE(station.Record().AudioArrived);
  audio.Advance(8 * CaptureBlockLen);  // all eight fill; a ninth block has nowhere to go
  audio.Advance(CaptureBlockLen);
  EXPECT_EQ(Waiting(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8}));  // buffer 0 is noted as 1
  EXPECT_TRUE(station.Record().AudioArrived);
}

// Buffers come back 0, 1, ..., 7, 0, ...; each is copied into ring block
// BlocksIn mod 8 and handed straight back.
TEST_F(Capture, BuffersCirculateInOrderThroughTheRing) {
  StartReceiving(1);
  for (unsigned n = 0; n < 20; ++n) {
    audio.Advance(CaptureBlockLen);
    EXPECT_EQ(Waiting(), std::vector<unsigned>{n % 8 + 1}) << n;
    form.Timer3.Fire();
    EXPECT_TRUE(Waiting().empty());
    EXPECT_EQ(station.Record().BlocksIn, n + 1);
    EXPECT_TRUE(RingHolds(n % 8, n)) << n;
    EXPECT_TRUE(form.Timer3.Enabled());
  }
}

TEST_F(Capture, EmptyQueueEventDoesNothing) {
  StartReceiving(1);
  form.Timer3.SetEnabled(true);
  Timer3Timer(station.Record());
  EXPECT_EQ(station.Record().BlocksIn, 0u);
  EXPECT_TRUE(form.Timer3.Enabled());
}

// Timer3 held up while all eight buffers fill: none is lost. The backlog
// drains one block per event in arrival order, and every buffer is back
// with the device afterwards, so recording carries on.
TEST_F(Capture, BacklogOfAllEightBuffersDrainsInOrder) {
  StartReceiving(1);
  audio.Advance(3 * CaptureBlockLen);
  form.Timer3.Fire();  // block 0 moved, 1 and 2 wait
  audio.Advance(6 * CaptureBlockLen);  // blocks 3..8: buffers 3..7 and 0
  EXPECT_EQ(Waiting(), (std::vector<unsigned>{2, 3, 4, 5, 6, 7, 8, 1}));
  for (unsigned n = 1; n <= 8; ++n) {
    form.Timer3.Fire();
    EXPECT_EQ(station.Record().BlocksIn, n + 1);
    EXPECT_EQ(station.Record().ReadyCount, 8 - n);
    EXPECT_TRUE(RingHolds(n % 8, n)) << n;
  }
  for (unsigned n = 9; n < 30; ++n) {
    audio.Advance(CaptureBlockLen);
    form.Timer3.Fire();
    ASSERT_TRUE(RingHolds(n % 8, n)) << n;
  }
  EXPECT_EQ(station.Record().BlocksIn, 30u);
}

// Arrivals on another thread while the UI thread takes: every number comes
// through once and in order. The "device" keeps at most eight buffers out,
// as the real one must.
TEST_F(Capture, ArrivalsFromTheDeviceThreadInterleaveWithTakes) {
  StartReceiving(1);
  audio.Advance(8 * CaptureBlockLen);  // buffer b now holds recorded block b
  for (int i = 0; i < 8; ++i) form.Timer3.Fire();
  constexpr unsigned Count = 4000;
  std::atomic<unsigned> taken{0};
  std::thread device([&] {
    for (unsigned n = 0; n < Count; ++n) {
      while (n - taken >= CaptureBufferCount) std::this_thread::yield();
      CaptureCallback(n % 8);
    }
  });
  bool inOrder = true;
  while (taken < Count) {
    const unsigned before = station.Record().BlocksIn;
    Timer3Timer(station.Record());
    if (station.Record().BlocksIn == before) continue;
    inOrder &= RingHolds(before % 8, taken % 8);
    ++taken;
  }
  device.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(station.Record().BlocksIn, Count + 8);
  EXPECT_EQ(station.Record().ReadyCount, 0u);
}

// A speed change pauses capture, resets the counters and the queue, and
// resumes with every buffer queued again; the ring starts at block 0.
TEST_F(Capture, SpeedChangePausesAndResumes) {
  StartReceiving(1);
  audio.Advance(5 * CaptureBlockLen);
  for (int i = 0; i < 2; ++i) form.Timer3.Fire();
  form.RadioGroup3.SetItemIndex(2);
  ApplySpeed(2);
  EXPECT_EQ(station.Record().BlocksIn, 0u);
  EXPECT_EQ(station.Main.Runs, 0u);
  EXPECT_TRUE(Waiting().empty());
  EXPECT_FALSE(station.Record().AudioArrived);
  audio.Advance(8 * CaptureBlockLen);  // recording again, into all eight buffers
  EXPECT_EQ(station.Record().ReadyCount, 8u);
  form.Timer3.Fire();
  EXPECT_EQ(station.Record().BlocksIn, 1u);
  EXPECT_EQ(audio.InputsOpened, 1u);  // paused, never reopened
}

// A transmission closes the input; the reset's numbers wait in the queue,
// untouched while Timer3 is off, and the return to receive empties it and
// opens a fresh device. The ring carries on where it left off.
TEST_F(Capture, TransmissionStopsAndRestartsCapture) {
  StartReceiving(1);
  audio.Advance(2 * CaptureBlockLen);
  form.Timer3.Fire();
  Button1Click();  // Tx ON
  EXPECT_FALSE(form.Timer3.Enabled());
  EXPECT_EQ(station.Record().ReadyCount, 8u);  // 1 waiting, 7 reported by the reset
  audio.Advance(4 * CaptureBlockLen);     // nothing records now
  EXPECT_EQ(station.Record().ReadyCount, 8u);
  Button1Click();  // Tx OFF
  EXPECT_EQ(audio.InputsOpened, 2u);
  EXPECT_TRUE(Waiting().empty());
  audio.Advance(CaptureBlockLen);
  EXPECT_EQ(Waiting(), std::vector<unsigned>{1});
  form.Timer3.Fire();
  EXPECT_EQ(station.Record().BlocksIn, 2u);
}

// No input device: the warning, no buffers, no runs; every later pause,
// resume, event and stop does nothing, and each return from transmit tries
// again.
TEST_F(Capture, InputThatCannotOpen) {
  audio.FailInput = true;
  StartReceiving(1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "QQ0QQ Kemro2000 Program");
  EXPECT_EQ(alerts[0].second, "Cannot Open Audio Input Device");
  ApplySpeed(1);
  for (int i = 0; i < 4; ++i) FeedBlock();
  EXPECT_EQ(station.Record().BlocksIn, 0u);
  EXPECT_EQ(station.Main.Runs, 0u);
  Button1Click();
  Button1Click();
  EXPECT_EQ(alerts.size(), 2u);
  audio.FailInput = false;
  Button1Click();
  Button1Click();
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(audio.InputsOpened, 1u);
}

// A second start without a stop whose open fails: the warning, and no device
// left to start or to hand buffers to; the next start opens afresh.
TEST_F(Capture, SecondStartThatCannotOpen) {
  StartReceiving(1);
  audio.FailInput = true;
  StartCapture(station.Record(), station.Record().SampleRate);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].second, "Cannot Open Audio Input Device");
  for (int i = 0; i < 4; ++i) FeedBlock();
  EXPECT_EQ(station.Record().BlocksIn, 0u);
  audio.FailInput = false;
  StartCapture(station.Record(), station.Record().SampleRate);
  EXPECT_EQ(alerts.size(), 1u);
  FeedRuns(1);
}
