// SPDX-License-Identifier: GPL-3.0-or-later
// The transmitter on a real, paced device: how long a played buffer waits
// for its refill, and whether playback ever runs dry. Needs the JACK loop
// (scripts/bench-live.sh starts it); skipped without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "audio/playback.h"
#include "audio/portaudio_backend.h"
#include "cli/live.h"
#include "cli/options.h"
#include "cli/transmit.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "ui/form.h"

namespace {
using Clock = std::chrono::steady_clock;

// The PortAudio output with a stopwatch between each played buffer's report
// and the refilled buffer coming back.
std::atomic<int64_t> ReportedAt[2];  // ns since the clock's epoch, per buffer
std::atomic<int> Queued{0};          // buffers the device holds
std::atomic<unsigned> Underruns{0};  // reports that left the device with none
WaveNotify EngineNotify = nullptr;
std::vector<double> Waits;  // µs

int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void TimedNotify(unsigned user) {
  ReportedAt[user].store(Now());
  if (Queued.fetch_sub(1) == 1 && TheStation().Record().Transmitting) Underruns.fetch_add(1);
  EngineNotify(user);
}

class TimedOut : public WaveOut {
 public:
  explicit TimedOut(std::unique_ptr<WaveOut> device) : device_(std::move(device)) {}
  void Write(WaveBuffer& b) override {
    if (const int64_t at = ReportedAt[b.User].exchange(0)) Waits.push_back((Now() - at) / 1000.0);
    Queued.fetch_add(1);
    device_->Write(b);
  }
  void Reset() override { device_->Reset(); }
  bool Lost() const override { return device_->Lost(); }
  std::string Name() const override { return device_->Name(); }

 private:
  std::unique_ptr<WaveOut> device_;
};

class TimedBackend : public AudioBackend {
 public:
  explicit TimedBackend(AudioBackend& real) : real_(real) {}
  std::unique_ptr<WaveOut> OpenOutput(const WaveFormat& format, WaveNotify notify) override {
    EngineNotify = notify;
    return Timed(real_.OpenOutput(format, TimedNotify));
  }
  std::unique_ptr<WaveOut> OpenNamedOutput(const std::string& name, const WaveFormat& format,
                                           WaveNotify notify) override {
    EngineNotify = notify;
    return Timed(real_.OpenNamedOutput(name, format, TimedNotify));
  }
  std::unique_ptr<WaveIn> OpenInput(const WaveFormat& format, WaveNotify notify) override {
    return real_.OpenInput(format, notify);
  }
  std::unique_ptr<WaveIn> OpenNamedInput(const std::string& name, const WaveFormat& format,
                                         WaveNotify notify) override {
    return real_.OpenNamedInput(name, format, notify);
  }
  std::vector<AudioDeviceName> ListDevices() override { return real_.ListDevices(); }

 private:
  static std::unique_ptr<WaveOut> Timed(std::unique_ptr<WaveOut> device) {
    return device ? std::make_unique<TimedOut>(std::move(device)) : nullptr;
  }
  AudioBackend& real_;
};

// Args: speed selector item, seconds of sending.
void BM_LiveRefill(benchmark::State& state) {
  if (!std::getenv("JACK_DEFAULT_SERVER")) {
    state.SkipWithError("needs the JACK loop: run scripts/bench-live.sh");
    return;
  }
  for (auto _ : state) {
    Waits.clear();
    ReportedAt[0] = ReportedAt[1] = 0;  // the last run's reset reported both
    Queued = 0;
    Underruns = 0;
    TheStation().ResetRecord();
    MemoryForm form;
    PortAudioBackend audio;
    TimedBackend timed(audio);
    CliEngineIo io(&timed);
    TransmitOptions o;
    o.SpeedIndex = static_cast<size_t>(state.range(0));
    std::string text;
    while (text.size() < 4000) text += "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
    SetUpTransmission(o, text);
    form.Timer2.OnTimer = [] { TheStation().RefillTransmit(); };
    StartTransmission(o);
    const auto end = Clock::now() + std::chrono::seconds(state.range(1));
    RunTimers(form, audio, [&] { return Clock::now() > end; });
    TheStation().Record().Transmitting = false;
    StopPlayback();
  }
  std::sort(Waits.begin(), Waits.end());
  auto at = [](double q) { return Waits.empty() ? 0.0 : Waits[static_cast<size_t>(q * (Waits.size() - 1))]; };
  state.counters["refills"] = static_cast<double>(Waits.size());
  state.counters["wait_p50_us"] = at(0.5);
  state.counters["wait_p95_us"] = at(0.95);
  state.counters["wait_max_us"] = at(1.0);
  state.counters["underruns"] = Underruns.load();
}
// One minute at each speed; ten minutes at speed 4 for the underrun check.
BENCHMARK(BM_LiveRefill)->Args({0, 60})->Args({1, 60})->Args({2, 60})->Args({2, 600})->Iterations(1)->Unit(benchmark::kSecond);
// The send half of scripts/soak.sh: speed 1 for KEMRO_SOAK_SECONDS, only
// when the soak asks for it.
const bool SoakRegistered = [] {
  if (const char* seconds = std::getenv("KEMRO_SOAK_SECONDS"))
    benchmark::RegisterBenchmark("BM_SendSoak", BM_LiveRefill)
        ->Args({0, std::atol(seconds)})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  return true;
}();
}  // namespace
