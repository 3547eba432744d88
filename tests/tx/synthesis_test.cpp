// SPDX-License-Identifier: GPL-3.0-or-later
// Symbol synthesis: measured tone content, amplitude and rendering bounds.
#include "tx/synthesis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine_fixture.h"
#include "modem/speed.h"
#include "modem/tables.h"
#include "station/speed.h"
#include "station/station.h"
#include "tone_meter.h"

class Synthesis : public EngineTest {};

// Every row carries exactly its pair's tones: 30000 for a single tone, 15000
// each for two, nothing at the other seven tone frequencies. The Goertzel
// over a whole symbol separates tones 8 Hz apart (bins 1/1.024 s wide at
// speed 1, wider at speed 4 where the tones are 16 Hz apart), so leakage from
// the windowed neighbours stays well under the 5% allowed here.
TEST_F(Synthesis, EveryRowCarriesItsTonesAtEverySpeed) {
  for (int item = 0; item < 3; ++item) {
    station.ResetRecord();
    Start(item, 1050u);
    const unsigned n = station.Speed().SymbolLen;
    for (int row = 0; row < PairCount; ++row) {
      station.Tx.BuildWave(station.Speed(), row);
      const TonePair p = PairTable[row];
      for (int t = 1; t <= 9; ++t) {
        const double f = 1050 + station.Speed().Profile.ToneOffsets[t - 1];
        const double a = ToneAmplitude(station.Tx.Waves[row], n, f, station.Speed().ShapeWindow);
        const double expected = (t == p.First) + (t == p.Second);
        EXPECT_NEAR(a, 15000 * expected, 1500) << "speed item " << item << " row " << row << " tone " << t;
      }
    }
  }
}

TEST_F(Synthesis, SampleZeroAndAmplitudeBound) {
  for (int item = 0; item < 3; ++item) {
    station.ResetRecord();
    Start(item);
    const unsigned n = station.Speed().SymbolLen;
    for (int row = 0; row < PairCount; ++row) {
      station.Tx.BuildWave(station.Speed(), row);
      EXPECT_EQ(station.Tx.Waves[row][0], 0);
      for (unsigned i = 0; i < n; ++i)
        ASSERT_LE(std::abs(station.Tx.Waves[row][i]), 30000 * station.Speed().ShapeWindow[i] + 1e-3) << row << " " << i;
    }
  }
}

TEST_F(Synthesis, SingleToneReachesFullScaleTwoTonesOnlyWhereCrestsMeet) {
  Start(0);
  station.Tx.PrepareIdle(station.Speed());
  const int16_t* idle = station.Tx.Waves[0];
  EXPECT_GE(*std::max_element(idle + 1365, idle + 6827), 29999);
  station.Tx.BuildWave(station.Speed(), 1);  // tones 4 and 5: crests meet every 1/8 s
  const int16_t* two = station.Tx.Waves[1];
  EXPECT_GE(*std::max_element(two + 1365, two + 6827), 29990);
}

TEST_F(Synthesis, IdleSymbolFirstSamplesAtCentre1000) {
  // Sample i of the idle row at 1000 Hz is 30000 sin(i pi/4) under the
  // envelope; with the envelope set to 1 the first five are 0, 21213, 30000,
  // 21213, 0.
  Start(1);
  static SpeedSetup flat;
  flat = station.Speed();
  std::fill_n(flat.ShapeWindow, 8, 1.0f);
  station.Tx.BuildWave(flat, 0);
  const int16_t expected[] = {0, 21213, 30000, 21213, 0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(station.Tx.Waves[0][i], expected[i], i == 4 ? 1 : 0) << i;
}

TEST_F(Synthesis, ShortSymbolsLeaveTheRestOfTheRowUntouched) {
  Start(2);
  std::fill_n(station.Tx.Waves[7], MaxSymbolLen, int16_t{12345});
  station.Tx.BuildWave(station.Speed(), 7);
  EXPECT_NE(station.Tx.Waves[7][2047], 12345);
  for (unsigned i = 2048; i < MaxSymbolLen; ++i) ASSERT_EQ(station.Tx.Waves[7][i], 12345) << i;
}

TEST_F(Synthesis, TestWavesIgnoreTheCentre) {
  Start(1, 1000u);
  static int16_t at1000[45][MaxSymbolLen];
  std::memcpy(at1000, TestWaves, sizeof at1000);
  SetCentreFrequency(1050);
  BuildTestWaves(station.Speed());
  EXPECT_EQ(std::memcmp(at1000, TestWaves, sizeof at1000), 0);
  // ...and sit around 900 Hz.
  EXPECT_NEAR(ToneAmplitude(TestWaves[0], 4096, 900, station.Speed().ShapeWindow), 30000, 1500);
}

TEST_F(Synthesis, CentreChangeRerendersOnlyTheIdleRow) {
  Start(1, 1000u);
  station.Tx.BuildWave(station.Speed(), 3);
  static int16_t row3[MaxSymbolLen];
  std::memcpy(row3, station.Tx.Waves[3], sizeof row3);
  SetCentreFrequency(1100);
  station.Tx.PrepareIdle(station.Speed());  // rendered before it is played
  EXPECT_NEAR(ToneAmplitude(station.Tx.Waves[0], 4096, 1100, station.Speed().ShapeWindow), 30000, 1500);
  EXPECT_EQ(std::memcmp(row3, station.Tx.Waves[3], sizeof row3), 0);
}
