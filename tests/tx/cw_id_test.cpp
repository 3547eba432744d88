// SPDX-License-Identifier: GPL-3.0-or-later
// The Morse identification: timing, envelope, length, cutting, and starting.
#include "tx/cw_id.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "modem/speed.h"
#include "station/speed.h"

class CwId : public EngineTest {
 protected:
  // Renders "DE " + call at 1000 Hz; returns one past the last non-zero sample.
  unsigned Render(const char* call) {
    std::strcpy(station.Record().MyCall, call);
    MakeCwId(station.Record(), 1000.0f);
    unsigned end = CwIdCapacity;
    while (end > 0 && CwIdSamples[end - 1] == 0) --end;
    return end;
  }
  void SetUp() override { Start(1); }
};

TEST_F(CwId, LengthsAndBlocks) {
  struct Case {
    const char* call;
    unsigned lastTone;  // one past the last tone sample
    unsigned blocks;
  };
  // "DE ": D -.. E . then a space: 11752 samples in all, the last 3200 + 1600
  // + 536 of them silent. Each further character adds its elements and gaps.
  const Case cases[] = {
      {"", 11752 - 3200 - 1600 - 536 - 1, 6},
      {"E", 11752 + 536 - 1, (11752 + 2672) / 2048 + 1},
      {"NOCALL", 51296 - 1600 - 536 - 1, 26},
      {"a", 11752 - 3200 - 1600 - 536 - 1, (11752 + 1600) / 2048 + 1},  // no Morse: the gap alone
      {"-@", 11752 - 3200 - 1600 - 536 - 1, (11752 + 3200) / 2048 + 1},
  };
  for (const Case& c : cases) {
    // The final sample of an element is exactly 0, so the last non-zero
    // sample is the one before it.
    EXPECT_EQ(Render(c.call), c.lastTone) << c.call;
    EXPECT_EQ(station.Record().CwIdBlocks, c.blocks) << c.call;
  }
}

TEST_F(CwId, ElementTimingAndEnvelope) {
  Render("");
  // D: dash 0..1599 (1599 is 0), gap 1600..2135, first dot from 2136.
  EXPECT_EQ(CwIdSamples[1599], 0);
  for (unsigned i = 1600; i < 2136; ++i) ASSERT_EQ(CwIdSamples[i], 0) << i;
  EXPECT_NE(CwIdSamples[2136], 0);
  int peak = 0;
  for (unsigned i = 0; i < 1600; ++i) peak = std::max(peak, std::abs(int{CwIdSamples[i]}));
  EXPECT_GE(peak, 29990);
  EXPECT_LE(peak, 30000);
  // The ramps bound the first and last 100 samples of an element.
  const float* ramp = station.Record().CwRamp;
  for (unsigned i = 0; i < 100; ++i) {
    EXPECT_LE(std::abs(CwIdSamples[i]), 30000 * ramp[i] + 1) << i;
    EXPECT_LE(std::abs(CwIdSamples[1598 - i]), 30000 * ramp[i] + 1) << i;
  }
}

// Rendered when it is started, and again at once when the centre moves while
// it is being sent; the call sign is the one in force at the centre change.
TEST_F(CwId, FollowsTheCentre) {
  std::strcpy(station.Record().MyCall, "T");
  SetCentreFrequency(900);
  std::strcpy(station.Record().MyCall, "TT");  // changed after the centre: not sent
  StartCwId(station.Record());
  const std::string at900(reinterpret_cast<char*>(CwIdSamples), 20000);
  std::strcpy(station.Record().MyCall, "T");
  MakeCwId(station.Record(), 900);
  EXPECT_EQ(at900, std::string(reinterpret_cast<char*>(CwIdSamples), 20000));
  SetCentreFrequency(1100);
  EXPECT_NE(at900, std::string(reinterpret_cast<char*>(CwIdSamples), 20000));
  // Zero crossings over the flat part of the first dash: about 2 per period.
  int crossings = 0;
  for (unsigned i = 101; i < 1500; ++i) crossings += (CwIdSamples[i - 1] < 0) != (CwIdSamples[i] < 0);
  EXPECT_NEAR(crossings, 2 * 1100 * 1399 / 8000.0, 3);
}

// A long call sign is cut after the last whole element that fits in the
// 16 s: "DE " takes 11752 samples, each "0" (five dashes) 12280, so nine fit
// (122272) and two dashes of the tenth (ending at 126008); the third would
// end at 128144, past 128000.
TEST_F(CwId, LongCallIsCutAtTheLastWholeElement) {
  const unsigned end = Render("00000000000000");
  EXPECT_EQ(end, 126008u - 1);
  EXPECT_EQ(station.Record().CwIdBlocks, 126544u / 2048 + 1);
  Render(",,,,,,,,,,,,,,");
  EXPECT_LE(station.Record().CwIdBlocks, CwIdCapacity / 2048 + 1);
}

TEST_F(CwId, StartRefusesNoCall) {
  std::strcpy(station.Record().MyCall, "NOCALL");
  form.Button3.SetEnabled(true);
  StartCwId(station.Record());
  EXPECT_FALSE(station.Record().CwIdOn);
  EXPECT_TRUE(form.Button3.Enabled());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "QQ0QQ Gravmoor Program");
  EXPECT_EQ(alerts[0].second, "No Callsign !\nRun Set Up if you want to Transmit");
}

TEST_F(CwId, StartArmsThePlayback) {
  std::strcpy(station.Record().MyCall, "");  // no configuration: "DE " alone is sent
  SetCentreFrequency(1000);
  form.Button3.SetEnabled(true);
  form.Button9.SetEnabled(true);
  station.Record().CwIdSent = 5;
  StartCwId(station.Record());
  EXPECT_TRUE(station.Record().CwIdOn);
  EXPECT_EQ(station.Record().CwIdRunBlocks, 6u);
  EXPECT_EQ(station.Record().CwIdSent, 0u);
  EXPECT_FALSE(form.Button3.Enabled());
  EXPECT_FALSE(form.Button9.Enabled());
  EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  EXPECT_TRUE(alerts.empty());
}
