// SPDX-License-Identifier: GPL-3.0-or-later
// Receiver timings: one run at each speed, as a share of that speed's
// symbol period, and the decode face over a one-hour recording in times
// real time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/capture.h"
#include "cli/decode.h"
#include "cli/encode.h"
#include "modem/modem_state.h"
#include "modem/speed.h"
#include "rx/fft.h"
#include "rx/receiver.h"
#include "station/headless.h"
#include "station/receive_road.h"
#include "station/station.h"
#include "ui/form.h"

namespace {
const size_t SpeedIndexes[] = {0, 1, 2};
const unsigned SymbolsPerSecond[] = {1, 2, 4};

// One run on a ring full of a two-tone signal; reports the run time in
// percent of the symbol period (1.024, 0.512 or 0.256 s). The AFC is off so
// that no run renders a centre change.
void BM_ReceiverRun(benchmark::State& state) {
  TheStation().ResetRecord();
  ResetReceiver(TheStation().Main);
  MemoryForm form;
  StartEngine(SpeedIndexes[state.range(0)], std::nullopt);
  TheStation().Main.AfcOn = false;
  for (unsigned i = 0; i < CaptureBufferCount * CaptureBlockLen; ++i)
    CaptureRing[i] = static_cast<int16_t>(8000 * (std::sin(i * 0.785) + std::sin(i * 0.79)));
  TheStation().Record().AudioArrived = true;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TheStation().Record().BlocksIn += TheStation().Speed().SymbolLen / CaptureBlockLen;
    TheStation().Road.RunReceivers();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double period = TheStation().Speed().SymbolLen / 8000.0;  // s
  state.counters["pct_of_symbol"] = elapsed.count() / state.iterations() / period * 100;
  state.SetLabel(std::to_string(SymbolsPerSecond[state.range(0)]) + " symbols/s");
}
BENCHMARK(BM_ReceiverRun)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The forward transform of one run alone (SymbolLen points, as AnalyseFrame
// does it): what a second receiver at the same speed on the same samples
// could share with the first, beside BM_ReceiverRun's whole run.
void BM_ForwardTransform(benchmark::State& state) {
  const unsigned n = SpeedProfiles[SpeedIndexes[state.range(0)]].SymbolLen;
  std::vector<float> input(2 * n + 1), spectrum(2 * n + 1);
  for (unsigned i = 1; i <= 2 * n; i += 2) input[i] = static_cast<float>(std::sin(i * 0.39));
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), spectrum.begin());  // as AnalyseFrame fills it afresh
    FftForward(spectrum.data(), n);
    benchmark::DoNotOptimize(spectrum.data());
  }
  state.SetLabel(std::to_string(SymbolsPerSecond[state.range(0)]) + " symbols/s");
}
BENCHMARK(BM_ForwardTransform)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// About an hour of text at a speed, rendered once by the transmitter.
std::string HourRecording(unsigned speed) {
  const std::string path = "/tmp/kemro-bench-hour-" + std::to_string(speed) + ".wav";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  std::string text;
  while (text.size() < 3600 * speed) text += "CQ CQ DE QQ0QQ RST 599 NAME IS JO QTH LONDON 73 AND GL? ";
  text.resize(3600 * speed);
  RunEncode({"--speed", std::to_string(speed), "--text", text, "-o", path});
  return path;
}

// Seconds of 8000 Hz 16-bit mono audio in a WAV file.
double AudioSeconds(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_size - 44) / 16000.0 : 0;
}

// The whole decode face, in process, standard output discarded.
void BM_DecodeHour(benchmark::State& state) {
  const unsigned speed = SymbolsPerSecond[state.range(0)];
  const std::string path = HourRecording(speed);
  for (auto _ : state) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    RunDecode({"--speed", std::to_string(speed), path});
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(null);
  }
  state.counters["x_real_time"] = benchmark::Counter(state.iterations() * AudioSeconds(path), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(speed) + " symbols/s");
}
BENCHMARK(BM_DecodeHour)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace
