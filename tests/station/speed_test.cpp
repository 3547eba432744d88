// SPDX-License-Identifier: GPL-3.0-or-later
// Speed profiles, windows and the frequency plan.
#include "modem/speed.h"
#include "station/speed.h"

#include <cmath>
#include <cstring>

#include "engine_fixture.h"
#include "station/station.h"

// Checks what selecting a speed and a centre frequency leaves in the station. Start brings the
// engine up at a speed item, and SetCentreFrequency or ApplySpeed then moves it. The tests read
// the results from three places: the shared state record, the main receiver and the per-speed
// setup, which holds the profile and the three windows. Most expected values are literals worked
// out beforehand, so a change to a formula shows up as a changed number.
class Speed : public EngineTest {};

TEST_F(Speed, StartUpProfileAndPlan) {
  Start(1);
  const ModemStateRecord& m = station.Record();
  const Receiver& r = station.Main;
  const SpeedSetup& s = station.Speed();
  // Compares addresses: the station must refer to the shared setup of item 1, not to a copy with
  // equal contents.
  EXPECT_EQ(&s, &SetupOfSpeed(1));
  EXPECT_EQ(s.SymbolLen, 4096u);
  EXPECT_EQ(s.HalfLen, 2048u);
  // The offset starts at a quarter of the symbol, here 4096 / 4 = 1024.
  EXPECT_EQ(r.SyncOffset, 1024u);
  EXPECT_EQ(s.Profile.SyncScale, 0.006f);
  EXPECT_EQ(s.Profile.ToneScale, 0.001f);
  EXPECT_EQ(s.Profile.PairRatio, 2.0f);
  EXPECT_EQ(m.SampleRate, 8000u);
  EXPECT_EQ(m.CentreFreq, 1000u);
  EXPECT_EQ(m.WaterfallGain, 1.0f);
  EXPECT_TRUE(r.AfcOn && r.AutoSyncOn && r.PrintOn);
  EXPECT_FALSE(m.TuneOn || m.Transmitting || m.FirstStart);
  EXPECT_TRUE(form.Button1.Enabled());
  EXPECT_FALSE(form.Button3.Enabled());
  EXPECT_FALSE(form.Button9.Enabled());
  EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  EXPECT_EQ(r.WaterfallSourceRect.Top, 1);
  EXPECT_EQ(r.WaterfallSourceRect.Right, 320);
  EXPECT_EQ(r.WaterfallSourceRect.Bottom, 20);
  EXPECT_EQ(r.WaterfallDestRect.Bottom, 19);
  // Each palette entry repeats its index in all three colour bytes, so 1 gives 0x010101 and 255
  // gives white.
  EXPECT_EQ(m.GreyPalette[0], 0u);
  EXPECT_EQ(m.GreyPalette[1], 0x010101u);
  EXPECT_EQ(m.GreyPalette[255], 0xFFFFFFu);
}

TEST_F(Speed, ProfilesAndPlanAtEachSpeed) {
  struct Case {
    int item;
    unsigned factor, len, sync;
    float syncScale, toneScale, spacing;
    int lowEdge, highEdge;
    unsigned bandLo, bandHi, halfLo, halfHi, lowX, centreX, highX;
  };
  // The edges lie half a tone spacing beyond the outer tones: 4 * 8 + 4 = 36 either side of 1000
  // for items 0 and 1, and 4 * 16 + 8 = 72 for item 2. The band indices fit 2 * bin - 1 at the low
  // end and 2 * bin at the high end. For item 1, 964 * 8192 / 8000 rounds to 987, giving 1973, and
  // 1036 rounds to 1061, giving 2122. The half band does the same with 4096 in place of 8192.
  const Case cases[] = {
      {0, 1, 8192, 2048, 0.003f, 0.0005f, 8, 964, 1036, 3947, 4244, 1973, 2122, 168, 205, 242},
      {1, 2, 4096, 1024, 0.006f, 0.001f, 8, 964, 1036, 1973, 2122, 987, 1060, 168, 205, 242},
      {2, 4, 2048, 512, 0.01f, 0.002f, 16, 928, 1072, 949, 1098, 475, 548, 131, 205, 279},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    station.ResetRecord();
    Start(c.item);
    const SpeedSetup& m = station.Speed();
    const Receiver& r = station.Main;
    EXPECT_EQ(m.Profile.SpeedFactor, c.factor);
    EXPECT_EQ(m.SymbolLen, c.len);
    EXPECT_EQ(m.HalfLen * 2, c.len);
    EXPECT_EQ(r.SyncOffset, c.sync);
    EXPECT_EQ(m.Profile.SyncScale, c.syncScale);
    EXPECT_EQ(m.Profile.ToneScale, c.toneScale);
    // Nine tones sit symmetrically about the centre, tone 4 being at offset 0. The products are
    // small whole numbers, so exact float comparison holds.
    for (int t = 0; t < 9; ++t) EXPECT_EQ(m.Profile.ToneOffsets[t], c.spacing * (t - 4));
    EXPECT_EQ(r.LowEdgeFreq, c.lowEdge);
    EXPECT_EQ(r.HighEdgeFreq, c.highEdge);
    EXPECT_EQ(r.BandLoIndex, c.bandLo);
    EXPECT_EQ(r.BandHiIndex, c.bandHi);
    EXPECT_EQ(r.HalfBandLoIndex, c.halfLo);
    EXPECT_EQ(r.HalfBandHiIndex, c.halfHi);
    EXPECT_EQ(r.LowEdgeX, c.lowX);
    EXPECT_EQ(r.CentreX, c.centreX);
    EXPECT_EQ(r.HighEdgeX, c.highX);
    // The step is 2 pi * 1000 / 8000, a quarter of pi per sample. It depends on centre and sample
    // rate, so it is the same for all three speeds.
    EXPECT_EQ(station.Record().TunePhaseStep, 0.78539813f);
  }
}

// Band indices stay whole (real, imaginary) pairs over the waterfall's range.
TEST_F(Speed, BandIndexParityOverTheWaterfallRange) {
  for (int item = 0; item < 3; ++item) {
    station.ResetRecord();
    Start(item);
    // An odd low index and an even high index bound whole pairs, so a sum over the band never
    // splits a real part from its imaginary part. Rounding differs from one frequency to the next,
    // hence the sweep over every centre.
    for (unsigned f = 802; f <= 1112; ++f) {
      SetCentreFrequency(f);
      const Receiver& r = station.Main;
      ASSERT_EQ(r.BandLoIndex % 2, 1u) << f;
      ASSERT_EQ(r.HalfBandLoIndex % 2, 1u) << f;
      ASSERT_EQ(r.BandHiIndex % 2, 0u) << f;
      ASSERT_EQ(r.HalfBandHiIndex % 2, 0u) << f;
      ASSERT_LT(r.BandLoIndex, r.BandHiIndex);
      ASSERT_LE(r.BandHiIndex, 2 * station.Speed().SymbolLen);
    }
  }
}

// The low edge, 802 - 36 = 766, falls about 35 columns left of the strip. Compared as unsigned,
// that negative column is a huge number, so it lies beyond the 320 columns. The centre and high
// edge still fall inside.
TEST_F(Speed, LowLeftEdgeMarkerFallsOffTheStrip) {
  Start(1, 802u);
  EXPECT_EQ(station.Main.LowEdgeFreq, 766);
  EXPECT_GT(station.Main.LowEdgeX, 320u);
  EXPECT_EQ(station.Main.CentreX, 2u);
  EXPECT_EQ(station.Main.HighEdgeX, 39u);
}

TEST_F(Speed, SpeedChangeKeepsCentreAndResetsReceiver) {
  Start(1, 1200u);
  ModemStateRecord& m = station.Record();
  Receiver& r = station.Main;
  // Values that a fresh start does not leave, so the checks below can tell a real reset from
  // fields that were never touched.
  r.SyncOffset = 77;
  r.AfcOn = r.AutoSyncOn = r.PrintOn = false;
  m.TuneOn = true;
  m.BlocksIn = 9;
  m.ReadyCount = 2;
  m.ReadyQueue[0] = 3;
  m.AudioArrived = true;
  form.RadioGroup3.SetItemIndex(2);
  ApplySpeed(2);
  EXPECT_EQ(m.CentreFreq, 1200u);
  EXPECT_EQ(r.LowEdgeFreq, 1128);
  EXPECT_EQ(r.SyncOffset, 512u);
  EXPECT_TRUE(r.AfcOn && r.AutoSyncOn && r.PrintOn);
  EXPECT_FALSE(m.TuneOn);
  EXPECT_EQ(m.BlocksIn, 0u);
  EXPECT_EQ(r.Runs, 0u);
  EXPECT_EQ(m.ReadyCount, 0u);
  EXPECT_EQ(m.ReadyQueue[0], 0u);
  EXPECT_FALSE(m.AudioArrived);
}

TEST_F(Speed, RepeatedCentreLeavesEverythingUnchanged) {
  Start(0);
  // The first call moves the centre and the snapshots follow it, so only the second, repeated call
  // is under test.
  SetCentreFrequency(950);
  static ModemStateRecord before;
  before = station.Record();
  static Receiver rxBefore;
  rxBefore = station.Main;
  // Static because of the size: at 8192 samples a row, 45 rows of 16-bit samples take 737,280
  // bytes, a heavy load for the stack.
  static int16_t rows[45][MaxSymbolLen];
  std::memcpy(rows, TheStation().Tx.Waves, sizeof rows);
  static int16_t cw[CwIdCapacity];
  std::memcpy(cw, CwIdSamples, sizeof cw);
  SetCentreFrequency(950);
  // Field-wise identical (the record has no padding-sensitive members that
  // SetCentreFrequency writes), and the rendered audio too.
  EXPECT_EQ(std::memcmp(&before.CentreFreq, &station.Record().CentreFreq,
                        offsetof(ModemStateRecord, CwRamp) - offsetof(ModemStateRecord, CentreFreq)),
            0);
  // Both compared ranges depend on declaration order: CentreFreq must come before the member that
  // ends the range, or the subtraction wraps to an enormous length.
  EXPECT_EQ(std::memcmp(&rxBefore.CentreFreq, &station.Main.CentreFreq,
                        offsetof(Receiver, RxSamples) - offsetof(Receiver, CentreFreq)),
            0);
  EXPECT_EQ(before.CwIdBlocks, station.Record().CwIdBlocks);
  EXPECT_EQ(std::memcmp(rows, TheStation().Tx.Waves, sizeof rows), 0);
  EXPECT_EQ(std::memcmp(cw, CwIdSamples, sizeof cw), 0);
}

TEST_F(Speed, WaterfallGainBySliderPosition) {
  Start(1);
  const float gains[] = {0.5f, 1, 10, 20, 40};
  for (int p = 1; p <= 5; ++p) {
    form.TrackBar1.SetPosition(p);
    ApplyWaterfallGain();
    EXPECT_EQ(station.Record().WaterfallGain, gains[p - 1]);
  }
  // There is no sixth gain; after position 6 the gain is still the 40 of position 5.
  form.TrackBar1.SetPosition(6);
  ApplyWaterfallGain();
  EXPECT_EQ(station.Record().WaterfallGain, 40.0f);
}

TEST_F(Speed, CwRamp) {
  Start(1);
  // The points fit a raised cosine, sin² of (i + 1) * pi / 200: entry 0 is already above zero,
  // entry 49 is the half-way point and entry 99 reaches exactly 1.
  EXPECT_NEAR(station.Record().CwRamp[0], 0.000247, 5e-7);
  EXPECT_NEAR(station.Record().CwRamp[49], 0.5, 1e-6);
  EXPECT_EQ(station.Record().CwRamp[99], 1.0f);
  for (int i = 1; i < 100; ++i) EXPECT_GT(station.Record().CwRamp[i], station.Record().CwRamp[i - 1]);
}

TEST_F(Speed, ShapeWindow) {
  struct Point {
    int item;
    unsigned k;
    double value, tolerance;
  };
  // Items 0 and 1 step to the flat top before the cosine gets there: with 8192 samples, index 1364
  // holds 0.9325 and 1365, which is 8192 / 6, holds 1. Item 2 has no flat top; it passes 0.5 at
  // 512 and peaks at 1024, which is why the loop below leaves it out.
  const Point points[] = {
      {0, 0, 0, 0},       {0, 1364, 0.9325, 5e-5}, {0, 1365, 1, 0},  {0, 6826, 1, 0},
      {0, 6827, 0.9325, 5e-5}, {0, 8191, 0, 1e-6},  {1, 681, 0.9316, 5e-5}, {1, 682, 1, 0},
      {1, 3413, 1, 0},    {1, 4095, 0, 1e-5},      {2, 0, 0, 0},     {2, 512, 0.5, 1e-7},
      {2, 1024, 1, 0},    {2, 2047, 0, 1e-5},
  };
  for (const Point& p : points) {
    station.ResetRecord();
    Start(p.item);
    EXPECT_NEAR(station.Speed().ShapeWindow[p.k], p.value, p.tolerance) << p.item << " " << p.k;
  }
  // The flat top is exactly 1 and the envelope never exceeds it.
  for (int item = 0; item < 2; ++item) {
    station.ResetRecord();
    Start(item);
    const unsigned n = station.Speed().SymbolLen;
    for (unsigned k = 0; k < n; ++k) {
      ASSERT_LE(station.Speed().ShapeWindow[k], 1.0f);
      if (k >= n / 6 && k <= 5 * n / 6) {
        ASSERT_EQ(station.Speed().ShapeWindow[k], 1.0f) << k;
      }
    }
    // The fall mirrors the rise (to rounding: 6.2831852 is not quite 2 pi).
    for (unsigned k = 0; k < n / 6; ++k) ASSERT_NEAR(station.Speed().ShapeWindow[n - 1 - k], station.Speed().ShapeWindow[k], 1e-6);
  }
}

TEST_F(Speed, ToneWindowIsTheEnvelopeAtHalfRateTripled) {
  Start(0);
  // Doubling the index gives the bounds: 2 * 683 = 1366 is inside the envelope's flat top, which
  // starts at 1365, and 2 * 3413 = 6826 is its last sample.
  for (unsigned k = 683; k <= 3413; ++k) ASSERT_EQ(station.Speed().ToneWindow[k], 3.0f) << k;
  for (unsigned k = 0; k < station.Speed().HalfLen; ++k)
    ASSERT_EQ(station.Speed().ToneWindow[k], static_cast<float>(3.0 * station.Speed().ShapeWindow[2 * k]));
}

TEST_F(Speed, InputWindow) {
  Start(1);
  const float flat = 1.0f / 32768;
  for (unsigned j = 1023; j <= 3071; ++j) ASSERT_EQ(station.Speed().InputWindow[j], flat) << j;
  // The rise fits sin² of (j + 1) * pi / 2048, about 2.35e-6 at j = 0 and 1 at j = 1023. Because
  // of that one-sample shift the window mirrors about 2047, so j pairs with 4094 - j and the last
  // sample, 4095, has no partner.
  EXPECT_NEAR(station.Speed().InputWindow[0] * 32768.0, 2.35e-6, 1e-8);
  EXPECT_LT(station.Speed().InputWindow[4095] * 32768.0, 1e-6);
  EXPECT_LT(station.Speed().InputWindow[1022], flat);
  EXPECT_LT(station.Speed().InputWindow[3072], flat);
  // Rise and fall are mirror images about the middle.
  EXPECT_NEAR(station.Speed().InputWindow[100], station.Speed().InputWindow[4094 - 100], 1e-11);
}
