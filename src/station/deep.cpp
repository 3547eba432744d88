// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver on the capture ring.
#include "station/deep.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "modem/modem_state.h"
#include "modem/tables.h"
#include "station/settings_file.h"

namespace {
// Hz: a centre moved by more than this is a retune, not the AFC following a
// drift; the deep receiver itself searches +-100 Hz around the centre it was built at.
constexpr int RetuneHz = 10;
constexpr char PaneKey[] = "deep-receiver";
}  // namespace

void StationDeep::Build() {
  const ModemStateRecord& m = record_;
  speed_ = station_;
  centre_ = m.CentreFreq;
  blocks_.Skip();
  test_ = m.TestOn;
  testPos_ = testSample_ = 0;
  rx_ = std::make_unique<DeepReceiver>(
      followHz_ > 0 ? *followed_ : speed_->Profile, followHz_ > 0 ? followHz_ : m.CentreFreq,
      [this](char main, char alt) {
        if (out_.Main) out_.Main->Insert(std::string(1, main));
        if (out_.Log) out_.Log->MainPaneCharacter(main);
        if (out_.Alt) out_.Alt->Insert(std::string(1, alt));
      },
      [this](const DeepSymbol& s) {
        if (out_.Symbols) out_.Symbols(s);
      });
}

// Up to `count` samples of the test sequence's waveforms, within one symbol;
// `count` becomes how many.
const int16_t* StationDeep::TestSamples(unsigned& count) {
  const unsigned n = speed_->SymbolLen;
  const int16_t* samples = TestWaves[TestSequence[testPos_] - 1] + testSample_;
  count = std::min(count, n - testSample_);
  testSample_ += count;
  if (testSample_ == n) {
    testSample_ = 0;
    if (++testPos_ == TestSequenceLength) testPos_ = 0;
  }
  return samples;
}

void StationDeep::Set(bool on, DeepOutputs out) {
  out_ = std::move(out);
  rx_.reset();
  followHz_ = 0;
  if (on && station_) Build();
}

void StationDeep::Follow(double centre, const SpeedProfile& profile) {
  if (!rx_) return;
  followHz_ = centre;
  followed_ = &profile;
  Build();
}

void StationDeep::Feed() {
  if (!rx_) return;
  const ModemStateRecord& m = record_;
  // A speed applied again (the same one too) restarts the block count;
  // test mode switched either way starts from nothing heard.
  if (station_ != speed_ || blocks_.Restarted() || m.TestOn != test_ ||
      std::abs(static_cast<int>(m.CentreFreq) - static_cast<int>(centre_)) > RetuneHz) {
    followHz_ = 0;  // the operator moved: the receiver goes with the station
    Build();
  }
  while (const int16_t* block = blocks_.Next()) {
    if (!test_) {
      rx_->Feed(block, CaptureBlockLen);
      continue;
    }
    for (unsigned left = CaptureBlockLen; left > 0;) {
      unsigned count = left;
      const int16_t* samples = TestSamples(count);
      rx_->Feed(samples, count);
      left -= count;
    }
  }
}

bool DeepPaneRemembered() { return ExtendedSettings.GetBool(PaneKey, false); }

void RememberDeepPane(bool on) {
  ExtendedSettings.Set(PaneKey, on ? "on" : "off");
  SaveExtendedSettings();
}
