// SPDX-License-Identifier: GPL-3.0-or-later
// Transmitter timings: a centre change with a long identification, one
// refill with a symbol render, and a whole 1000-character encode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/playback.h"
#include "audio/virtual_backend.h"
#include "cli/encode.h"
#include "modem/modem_state.h"
#include "modem/speed.h"
#include "station/headless.h"
#include "station/speed.h"
#include "station/switching.h"
#include "tx/transmitter.h"
#include "ui/form.h"
#include "station/station.h"

namespace {
const size_t SpeedIndexes[] = {0, 1, 2};
const unsigned SymbolsPerSecond[] = {1, 2, 4};

// A 14-character call of five-dash digits: the longest identification.
void BM_SetCentreFrequency(benchmark::State& state) {
  TheStation().ResetRecord();
  MemoryForm form;
  std::strcpy(TheStation().Record().MyCall, "00000000000000");
  StartEngine(SpeedIndexes[state.range(0)], std::nullopt);
  unsigned f = 900;
  for (auto _ : state) {
    SetCentreFrequency(f);
    f = f == 900 ? 901 : 900;
  }
  state.SetLabel(std::to_string(SymbolsPerSecond[state.range(0)]) + " symbols/s");
}
BENCHMARK(BM_SetCentreFrequency)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One refill at speed 1 that renders a two-tone symbol (8192 samples).
void BM_FillTxBufferSpeed1(benchmark::State& state) {
  TheStation().ResetRecord();
  MemoryForm form;
  VirtualAudio audio;
  AudioBackend* previous = SetAudioBackend(&audio);
  StartEngine(0, std::nullopt);
  Button1Click();
  for (auto _ : state) {
    TheStation().Tx.Queue[0] = 3;  // "B": tones 1 and 2
    TheStation().Tx.QueueCount = 1;
    TheStation().Tx.FillBuffer(SetupOfSpeed(0), nullptr);
  }
  Button1Click();
  SetAudioBackend(previous);
}
BENCHMARK(BM_FillTxBufferSpeed1)->Unit(benchmark::kMicrosecond);

// The whole encode face, in process, of 1000 characters of text; reports how
// many seconds of audio are produced per second of run time.
void BM_Encode1000(benchmark::State& state) {
  std::string text;
  const char* words[] = {"CQ CQ DE G4ABC ", "RST 599 ", "NAME IS JO ", "QTH LONDON ", "73 AND GL? "};
  for (int i = 0; text.size() < 1000; ++i) text += words[i % 5];
  text.resize(1000);
  const std::string out = "/tmp/kemro-bench-encode.wav";
  const std::string speed = std::to_string(SymbolsPerSecond[state.range(0)]);
  double audioSeconds = 0;
  for (auto _ : state) {
    if (RunEncode({"--speed", speed, "--text", text, "-o", out}) != 0) state.SkipWithError("encode failed");
    std::FILE* f = std::fopen(out.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    audioSeconds += (std::ftell(f) - 44) / 2 / 8000.0;
    std::fclose(f);
  }
  std::remove(out.c_str());
  state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  state.SetLabel(speed + " symbols/s");
}
BENCHMARK(BM_Encode1000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
}  // namespace
