// The deep receiver on the capture ring.
#include "station/deep.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "station/settings_file.h"

namespace {
// Hz: a centre moved by more than this is a retune, not the AFC following a
// drift; the deep receiver itself tracks +-20 Hz around the centre it was built at.
constexpr int RetuneHz = 10;
constexpr char PaneKey[] = "deep-receiver";

struct Station {
  std::unique_ptr<DeepReceiver> rx;
  const SpeedProfile* speed = nullptr;
  unsigned centre = 0;
  unsigned fed = 0;  // BlocksIn at the last block fed
  // Test mode: the described receiver reads the test sequence instead of
  // the captured blocks, and so does this one, a block at a time.
  bool test = false;
  unsigned testPos = 0, testBlock = 0;  // symbol of the sequence, block within it
  DeepOutputs out;
};
Station Deep;

void Build() {
  const ModemStateRecord& m = ModemState;
  Deep.speed = m.Speed;
  Deep.centre = m.CentreFreq;
  Deep.fed = m.BlocksIn;
  Deep.test = m.TestOn;
  Deep.testPos = Deep.testBlock = 0;
  Deep.rx = std::make_unique<DeepReceiver>(
      *m.Speed, m.CentreFreq,
      [](char main, char alt) {
        if (Deep.out.Main) Deep.out.Main->Insert(std::string(1, main));
        if (Deep.out.Log) Deep.out.Log->MainPaneCharacter(main);
        if (Deep.out.Alt) Deep.out.Alt->Insert(std::string(1, alt));
      },
      [](const DeepSymbol& s) {
        if (Deep.out.Symbols) Deep.out.Symbols(s);
      });
}

// The next block of the test sequence's waveforms.
const int16_t* TestBlock() {
  const int16_t* block = TestWaves[TestSequence[Deep.testPos] - 1] + Deep.testBlock * CaptureBlockLen;
  if (++Deep.testBlock == ModemState.BlocksPerSymbol) {
    Deep.testBlock = 0;
    if (++Deep.testPos == TestSequenceLength) Deep.testPos = 0;
  }
  return block;
}
}  // namespace

void SetDeepReceiver(bool on, DeepOutputs out) {
  Deep.out = std::move(out);
  Deep.rx.reset();
  if (on && ModemState.Speed) Build();
}

const DeepReceiver* StationDeepReceiver() { return Deep.rx.get(); }

void FeedDeepReceiver() {
  if (!Deep.rx) return;
  const ModemStateRecord& m = ModemState;
  // A speed applied again (the same one too) restarts the block count;
  // test mode switched either way starts from nothing heard.
  if (m.Speed != Deep.speed || m.BlocksIn < Deep.fed || m.TestOn != Deep.test ||
      std::abs(static_cast<int>(m.CentreFreq) - static_cast<int>(Deep.centre)) > RetuneHz)
    Build();
  // The ring keeps the last CaptureBufferCount blocks; older ones are gone.
  if (m.BlocksIn - Deep.fed > CaptureBufferCount) Deep.fed = m.BlocksIn - CaptureBufferCount;
  for (; Deep.fed != m.BlocksIn; ++Deep.fed)
    Deep.rx->Feed(Deep.test ? TestBlock() : CaptureRing + Deep.fed % CaptureBufferCount * CaptureBlockLen,
                  CaptureBlockLen);
}

bool DeepPaneRemembered() { return ExtendedSettings.GetBool(PaneKey, false); }

void RememberDeepPane(bool on) {
  ExtendedSettings.Set(PaneKey, on ? "on" : "off");
  SaveExtendedSettings();
}
