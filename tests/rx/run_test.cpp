// SPDX-License-Identifier: GPL-3.0-or-later
// Receivers as objects: two on the same audio at different centres run
// exactly as each would alone, and a run reports what it decided.
#include "rx/run.h"

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "modem/tables.h"
#include "station/speed.h"
#include "station/station.h"
#include "tx/synthesis.h"

namespace {
// One receiver with displays and panes of its own, and a line per run.
struct Listener {
  Canvas waterfall{320, 20}, sync{128, 64}, tones{80, 64};
  MemoryTextBox main, alt;
  std::unique_ptr<Receiver> rx = std::make_unique<Receiver>();
  std::vector<std::string> trace;

  explicit Listener(unsigned centre) {
    SetReceiverOutputs(*rx, {&waterfall, &TheStation().Record(), &sync, &tones, &main, &alt});
    rx->SyncOffset = TheStation().Speed().Profile.SyncOffset;
    rx->AfcOn = rx->AutoSyncOn = rx->PrintOn = true;
    SetReceiverCentre(*rx, TheStation().Speed(), centre);
  }
  void Run(const int16_t* symbol) {
    const RunResult& r = RunReceiver(*rx, TheStation().Speed(), symbol);
    EXPECT_EQ(&r, &rx->Last);
    EXPECT_EQ(r.Tones[0], rx->RxTones[0]);
    EXPECT_EQ(r.Tones[1], rx->RxTones[1]);
    EXPECT_EQ(r.Decided, r.Tones[0] != 0);
    EXPECT_TRUE(std::equal(r.ToneMax, r.ToneMax + 9, rx->ToneMax));
    trace.push_back("sync " + std::to_string(rx->SyncOffset) + " centre " + std::to_string(rx->CentreFreq) +
                    " tones " + std::to_string(r.Tones[0]) + " " + std::to_string(r.Tones[1]) + " afc " +
                    std::to_string(rx->AfcCount) + " main " + main.Text());
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> p;
    for (const Canvas* c : {&waterfall, &sync, &tones}) p.insert(p.end(), c->Pixels(), c->Pixels() + c->Width() * c->Height());
    return p;
  }
};
}  // namespace

class Run : public EngineTest {};

// The test sequence at 900 Hz and another sequence at 1050 Hz, one symbol of
// each summed at half level per run. Receivers at 900 and 1050 Hz read each
// their own station, with AFC and AutoSync on and no centre shared.
TEST_F(Run, TwoReceiversOnTheSameAudioRunAsIfAlone) {
  Start(1);
  const unsigned n = station.Speed().SymbolLen;
  SetCentreFrequency(1050);
  std::vector<std::vector<int16_t>> other(PairCount);
  for (int row = 0; row < PairCount; ++row) {
    station.Tx.BuildWave(station.Speed(), row);
    other[row].assign(station.Tx.Waves[row], station.Tx.Waves[row] + n);
  }
  std::vector<std::vector<int16_t>> symbols;
  for (int k = 0; k < TestSequenceLength + 2; ++k) {
    const int16_t* a = TestWaves[TestSequence[k % TestSequenceLength] - 1];
    const std::vector<int16_t>& b = other[TestSequence[(7 * k) % TestSequenceLength] - 1];
    std::vector<int16_t> s(n);
    for (unsigned i = 0; i < n; ++i) s[i] = static_cast<int16_t>((a[i] + b[i]) / 2);
    symbols.push_back(std::move(s));
  }

  Listener aloneLow(900), aloneHigh(1050), low(900), high(1050);
  for (const auto& s : symbols) aloneLow.Run(s.data());
  for (const auto& s : symbols) aloneHigh.Run(s.data());
  for (const auto& s : symbols) {
    low.Run(s.data());
    high.Run(s.data());
  }
  EXPECT_EQ(low.trace, aloneLow.trace);
  EXPECT_EQ(high.trace, aloneHigh.trace);
  EXPECT_EQ(low.alt.Text(), aloneLow.alt.Text());
  EXPECT_EQ(high.alt.Text(), aloneHigh.alt.Text());
  EXPECT_EQ(low.Pixels(), aloneLow.Pixels());
  EXPECT_EQ(high.Pixels(), aloneHigh.Pixels());
  // Each heard its own station: the test message at 900 Hz, something else at 1050.
  EXPECT_NE(low.main.Text().find(TestMessage), std::string::npos) << low.main.Text();
  EXPECT_GT(high.main.Text().size(), 50u);
  EXPECT_EQ(high.main.Text().find(TestMessage), std::string::npos);
  EXPECT_EQ(station.Record().CentreFreq, 1050u);  // no receiver moved the station
}

// Digital silence decides nothing; the result says so and keeps no pair.
TEST_F(Run, SilenceDecidesNothing) {
  Start(2);
  Listener l(1000);
  const std::vector<int16_t> silence(station.Speed().SymbolLen, 0);
  for (int k = 0; k < 3; ++k) l.Run(silence.data());
  EXPECT_FALSE(l.rx->Last.Decided);
  EXPECT_EQ(l.rx->Last.Tones[0], 0);
  EXPECT_EQ(l.rx->Last.Tones[1], 0);
  EXPECT_EQ(l.main.Text(), "");
}
