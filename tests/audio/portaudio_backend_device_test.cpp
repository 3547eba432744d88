// SPDX-License-Identifier: GPL-3.0-or-later
// The PortAudio backend on paced devices: a JACK dummy server whose default
// output is looped back into the default input.
#include "audio/portaudio_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/jack_loop.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned BlockLen = 2048;  // samples, one capture block

// Buffer numbers in the order the audio thread reported them.
struct ReportLog {
  static constexpr unsigned Capacity = 4096;
  std::atomic<unsigned> Count{0};
  unsigned Users[Capacity];
  void Add(unsigned user) {
    const unsigned n = Count.load(std::memory_order_relaxed);
    if (n < Capacity) Users[n] = user;
    Count.store(n + 1, std::memory_order_release);
  }
  std::vector<unsigned> All() const {
    const unsigned n = std::min(Count.load(std::memory_order_acquire), Capacity);
    return std::vector<unsigned>(Users, Users + n);
  }
};
ReportLog Captured, Played, CapturedB;
void OnCaptured(unsigned user) { Captured.Add(user); }
void OnCapturedB(unsigned user) { CapturedB.Add(user); }
void OnPlayed(unsigned user) { Played.Add(user); }

// A rising sawtooth of 37 steps a sample between 256 and 16639: any lost,
// repeated or reordered stretch of samples breaks the step. Positive and
// below half scale, because the float conversions on the way scale the two
// signs a few steps apart. Never 0, so the loop's leading silence is told
// apart.
int16_t Saw(uint32_t n) { return static_cast<int16_t>((n * 37u) % 16384u + 256u); }
// The step from a to b, counted modulo the sawtooth's span.
int SawStep(int a, int b) { return ((b - a) % 16384 + 16384) % 16384; }

class PortAudioDevice : public ::testing::Test {
 protected:
  PortAudioDevice() {
    Captured.Count = 0;
    CapturedB.Count = 0;
    Played.Count = 0;
  }
  // Waits until the log holds `count` reports or `limit` passes.
  static bool WaitFor(const ReportLog& log, unsigned count, milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (log.Count.load() < count)
      if (Clock::now() > end) return false;
      else std::this_thread::sleep_for(milliseconds(2));
    return true;
  }
  static std::vector<WaveBuffer> Buffers(std::vector<int16_t>& memory, unsigned count, unsigned len) {
    memory.assign(count * len, 0);
    std::vector<WaveBuffer> b(count);
    for (unsigned i = 0; i < count; ++i) b[i] = {memory.data() + i * len, len, i};
    return b;
  }
};

// 31 s through the loop: the sawtooth played by the output comes back from
// the input sample for sample (JACK carries floats, so the 16-bit values may
// move by one step each way), the input's buffers are reported 0..7 in turn,
// and the input delivers 8000 samples per second of wall time within 1%.
TEST_F(PortAudioDevice, CaptureDeliversEverySampleInOrderAtTheRate) {
  UseJackServer(JackServer8k);
  PortAudioBackend audio;
  auto out = audio.OpenOutput(WaveFormat{}, OnPlayed);
  auto in = audio.OpenInput(WaveFormat{}, OnCaptured);
  ASSERT_TRUE(out && in);
  std::vector<int16_t> outMemory, inMemory;
  std::vector<WaveBuffer> outBuffers = Buffers(outMemory, 4, BlockLen), inBuffers = Buffers(inMemory, 8, BlockLen);
  uint32_t sent = 0;
  auto refill = [&](WaveBuffer& b) {
    for (unsigned i = 0; i < b.Samples; ++i) b.Data[i] = Saw(sent++);
    out->Write(b);
  };
  for (WaveBuffer& b : outBuffers) refill(b);
  for (WaveBuffer& b : inBuffers) in->AddBuffer(b);
  in->Start();

  unsigned playedSeen = 0, capturedSeen = 0, nextUser = 0, orderFaults = 0, stepFaults = 0;
  uint64_t checked = 0;  // samples of the sawtooth that came back
  bool locked = false;
  int16_t previous = 0;
  Clock::time_point first, last;
  while (checked < 30u * 8000u) {
    ASSERT_LT(capturedSeen, 200u) << "the sawtooth never came back";
    audio.WaitForNotification(Clock::now() + milliseconds(100));
    for (const unsigned n = Played.Count.load(); playedSeen < n; ++playedSeen) refill(outBuffers[Played.Users[playedSeen]]);
    for (const unsigned n = Captured.Count.load(); capturedSeen < n; ++capturedSeen) {
      last = Clock::now();
      if (capturedSeen == 0) first = last;
      const unsigned user = Captured.Users[capturedSeen];
      if (user != nextUser) ++orderFaults;
      nextUser = (user + 1) % 8;
      const WaveBuffer& b = inBuffers[user];
      for (unsigned i = 0; i < b.Samples; ++i) {
        const int16_t s = b.Data[i];
        if (locked) {
          const int step = SawStep(previous, s);
          if (step < 35 || step > 39) ++stepFaults;
          ++checked;
        }
        locked = locked || s != 0;
        previous = s;
      }
      in->AddBuffer(inBuffers[user]);
    }
  }
  EXPECT_EQ(orderFaults, 0u);
  EXPECT_EQ(stepFaults, 0u);
  const double seconds = std::chrono::duration<double>(last - first).count();
  const double rate = (capturedSeen - 1) * double(BlockLen) / seconds;
  EXPECT_NEAR(rate, 8000, 80);
  in->Reset();
  out->Reset();
}

// Stop reports the half-filled buffer and keeps the rest queued, Start goes
// on with the next one, Reset returns every queued buffer, a buffer added
// twice is held once, and one reported may be added again.
TEST_F(PortAudioDevice, InputStopStartAndReset) {
  UseJackServer(JackServer8k);
  PortAudioBackend audio;
  auto in = audio.OpenInput(WaveFormat{}, OnCaptured);
  ASSERT_TRUE(in);
  std::vector<int16_t> memory;
  std::vector<WaveBuffer> b = Buffers(memory, 8, BlockLen);
  in->AddBuffer(b[0]);
  for (WaveBuffer& x : b) in->AddBuffer(x);

  std::this_thread::sleep_for(milliseconds(400));  // not started: nothing fills
  EXPECT_EQ(Captured.Count.load(), 0u);
  in->Start();
  ASSERT_TRUE(WaitFor(Captured, 1, milliseconds(2000)));
  std::this_thread::sleep_for(milliseconds(100));  // buffer 1 part filled (256 ms each)
  in->Stop();
  EXPECT_EQ(Captured.All(), (std::vector<unsigned>{0, 1}));
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_EQ(Captured.Count.load(), 2u) << "recording went on while stopped";

  in->Start();
  ASSERT_TRUE(WaitFor(Captured, 3, milliseconds(2000)));
  const auto beforeReset = Clock::now();
  in->Reset();
  EXPECT_LT(Clock::now() - beforeReset, milliseconds(200));
  EXPECT_EQ(Captured.All(), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_EQ(Captured.Count.load(), 8u) << "recording went on after reset";

  in->AddBuffer(b[5]);
  in->Start();
  ASSERT_TRUE(WaitFor(Captured, 9, milliseconds(2000)));
  EXPECT_EQ(Captured.Users[8], 5u);
}

// Reset stops playback at once and reports both queued buffers; a reported
// buffer plays again when written, for its full length.
TEST_F(PortAudioDevice, OutputResetReturnsBothBuffersAtOnce) {
  UseJackServer(JackServer8k);
  PortAudioBackend audio;
  auto out = audio.OpenOutput(WaveFormat{}, OnPlayed);
  ASSERT_TRUE(out);
  std::vector<int16_t> memory;
  std::vector<WaveBuffer> b = Buffers(memory, 2, BlockLen);
  out->Write(b[0]);
  out->Write(b[1]);
  out->Write(b[0]);  // still held: not queued again
  std::this_thread::sleep_for(milliseconds(100));
  const auto beforeReset = Clock::now();
  out->Reset();
  EXPECT_LT(Clock::now() - beforeReset, milliseconds(200));
  EXPECT_EQ(Played.All(), (std::vector<unsigned>{0, 1}));

  const auto written = Clock::now();
  out->Write(b[1]);
  ASSERT_TRUE(WaitFor(Played, 3, milliseconds(2000)));
  EXPECT_GT(Clock::now() - written, milliseconds(200));  // 256 ms of samples
  EXPECT_EQ(Played.Users[2], 1u);
}

// A device at 48000 samples/s: the engine still sees 8000 per second, and a
// 1000 Hz tone comes back as a 1000 Hz tone of nearly the same level.
TEST_F(PortAudioDevice, ConvertedDeviceKeepsTheEngineRate) {
  UseJackServer(JackServer48k);
  PortAudioBackend audio;
  auto out = audio.OpenOutput(WaveFormat{}, OnPlayed);
  auto in = audio.OpenInput(WaveFormat{}, OnCaptured);
  ASSERT_TRUE(out && in);
  std::vector<int16_t> outMemory, inMemory;
  std::vector<WaveBuffer> outBuffers = Buffers(outMemory, 2, BlockLen), inBuffers = Buffers(inMemory, 8, BlockLen);
  // 1000 Hz at 8000 samples/s is 8 samples a cycle: each buffer holds whole cycles.
  for (WaveBuffer& b : outBuffers) {
    for (unsigned i = 0; i < BlockLen; ++i) b.Data[i] = static_cast<int16_t>(20000 * std::sin(i * 6.283185307 / 8));
    out->Write(b);
  }
  for (WaveBuffer& b : inBuffers) in->AddBuffer(b);
  in->Start();

  unsigned playedSeen = 0, capturedSeen = 0;
  Clock::time_point first, last;
  double in1000 = 0, total = 0;  // energy of the last buffers, at 1000 Hz and overall
  while (capturedSeen < 40) {  // 10 s
    audio.WaitForNotification(Clock::now() + milliseconds(100));
    for (const unsigned n = Played.Count.load(); playedSeen < n; ++playedSeen) out->Write(outBuffers[Played.Users[playedSeen]]);
    for (const unsigned n = Captured.Count.load(); capturedSeen < n; ++capturedSeen) {
      last = Clock::now();
      if (capturedSeen == 0) first = last;
      const WaveBuffer& b = inBuffers[Captured.Users[capturedSeen]];
      if (capturedSeen >= 36) {
        double re = 0, im = 0;
        for (unsigned i = 0; i < BlockLen; ++i) {
          re += b.Data[i] * std::cos(i * 6.283185307 / 8);
          im += b.Data[i] * std::sin(i * 6.283185307 / 8);
          total += double(b.Data[i]) * b.Data[i];
        }
        in1000 += (re * re + im * im) * 2 / BlockLen;
      }
      in->AddBuffer(inBuffers[Captured.Users[capturedSeen]]);
    }
  }
  const double rate = (capturedSeen - 1) * double(BlockLen) / std::chrono::duration<double>(last - first).count();
  EXPECT_NEAR(rate, 8000, 80);
  // Level: 20000 peak is 2e8 mean square; the converters pass 1000 Hz at full level.
  EXPECT_NEAR(total / (4 * BlockLen), 2e8, 2e7);
  EXPECT_GT(in1000 / total, 0.99);
  in->Reset();
  out->Reset();
}

TEST_F(PortAudioDevice, NoServerMeansNoDevice) {
  UseJackServer(NoJackServer);
  PortAudioBackend audio;
  EXPECT_FALSE(audio.OpenInput(WaveFormat{}, OnCaptured));
  EXPECT_FALSE(audio.OpenOutput(WaveFormat{}, OnPlayed));
  EXPECT_EQ(audio.OpenFailure(), "no such device is present");
}
}  // namespace

// Two named devices: each is listed by its stable name, what is played into
// one is captured from that one and not from the other, and a name that is
// absent opens nothing (never the default in its place).
TEST_F(PortAudioDevice, NamedDevicesCarryOnlyTheirOwnSound) {
  UseJackServer(JackServer8k);
  PortAudioBackend audio;
  const std::vector<AudioDeviceName> list = audio.ListDevices();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].Name, "default");
  for (const char* name : {RadioA, RadioB}) {
    const auto d = std::find_if(list.begin(), list.end(), [&](const AudioDeviceName& x) { return x.Name == name; });
    ASSERT_NE(d, list.end()) << name;
    EXPECT_TRUE(d->Input && d->Output) << name;
  }
  EXPECT_EQ(audio.OpenNamedOutput("kemro_radio_c", WaveFormat{}, OnPlayed), nullptr);
  EXPECT_EQ(audio.OpenNamedInput("kemro_radio_c", WaveFormat{}, OnCaptured), nullptr);
  EXPECT_EQ(audio.OpenFailure(), "no such device is present");  // the window's warning says so

  auto out = audio.OpenNamedOutput(RadioB, WaveFormat{}, OnPlayed);
  auto inA = audio.OpenNamedInput(RadioA, WaveFormat{}, OnCaptured);
  auto inB = audio.OpenNamedInput(RadioB, WaveFormat{}, OnCapturedB);
  ASSERT_TRUE(out && inA && inB);
  std::vector<int16_t> outMemory, aMemory, bMemory;
  std::vector<WaveBuffer> outBuffers = Buffers(outMemory, 2, BlockLen), aBuffers = Buffers(aMemory, 8, BlockLen),
                          bBuffers = Buffers(bMemory, 8, BlockLen);
  uint32_t sent = 0;
  auto refill = [&](WaveBuffer& b) {
    for (unsigned i = 0; i < b.Samples; ++i) b.Data[i] = Saw(sent++);
    out->Write(b);
  };
  for (WaveBuffer& b : outBuffers) refill(b);
  for (WaveBuffer& b : aBuffers) inA->AddBuffer(b);
  for (WaveBuffer& b : bBuffers) inB->AddBuffer(b);
  inA->Start();
  inB->Start();
  // Three seconds: the loop's latency is well under one.
  unsigned playedSeen = 0, aSeen = 0, bSeen = 0, loudA = 0, loudB = 0;
  auto loud = [](const WaveBuffer& b) { return unsigned(std::count_if(b.Data, b.Data + b.Samples, [](int16_t s) { return s != 0; })); };
  const auto end = Clock::now() + milliseconds(3000);
  while (Clock::now() < end) {
    audio.WaitForNotification(Clock::now() + milliseconds(100));
    for (const unsigned n = Played.Count.load(); playedSeen < n; ++playedSeen) refill(outBuffers[Played.Users[playedSeen]]);
    for (const unsigned n = Captured.Count.load(); aSeen < n; ++aSeen) {
      loudA += loud(aBuffers[Captured.Users[aSeen]]);
      inA->AddBuffer(aBuffers[Captured.Users[aSeen]]);
    }
    for (const unsigned n = CapturedB.Count.load(); bSeen < n; ++bSeen) {
      loudB += loud(bBuffers[CapturedB.Users[bSeen]]);
      inB->AddBuffer(bBuffers[CapturedB.Users[bSeen]]);
    }
  }
  EXPECT_GT(aSeen, 8u);  // A records all the while
  EXPECT_GT(loudB, 8000u);
  EXPECT_EQ(loudA, 0u);
  inA->Reset();
  inB->Reset();
  out->Reset();
}
