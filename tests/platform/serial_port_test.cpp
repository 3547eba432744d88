// SPDX-License-Identifier: GPL-3.0-or-later
// PTT keying through a recorder of the port: opening at start-up, every
// Tx ON / Tx OFF path, and what Set Up's OK does to an open port.
#include "platform/serial_port.h"

#include <cstring>

#include "audio/playback.h"
#include "station_fixture.h"
#include "station/switching.h"
#include "station/settings.h"

using Events = std::vector<std::string>;

class PttKeying : public StationTest {
 protected:
  // Start-up with a configuration file naming the port, then receiving.
  void StartWith(const std::string& config) {
    WriteFile("QUORIVEN.INI", config);
    LoadStationSettings();
    Start(1);
  }
};

TEST_F(PttKeying, OpenDropsBothLinesAndEachSwitchMovesThemTogether) {
  struct Case {
    const char* config;
    bool failOpen, failOutput, failInput;
    Events atStart, atTxOn, atTxOff;
    size_t alertCount;
  };
  const Case cases[] = {
      {"G4ABC COM1 NONE", false, false, false, {"open COM1", "down"}, {"up"}, {"down"}, 0},
      {"G4ABC COM4 ON", false, false, false, {"open COM4", "down"}, {"up"}, {"down"}, 0},
      // Without the sound card nothing is keyed; Tx OFF still drops the lines.
      {"G4ABC COM2 NONE", false, true, true, {"open COM2", "down"}, {}, {"down"}, 2},
      {"G4ABC NONE NONE", false, false, false, {}, {}, {}, 0},
      {"G4ABC COM1 NONE", true, false, false, {"open COM1"}, {}, {}, 1},
      // Too few words: the empty port word is not "NONE", and no port has that name.
      {"G4ABC", true, false, false, {"open "}, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    station.ResetRecord();
    alerts.clear();
    lines.Events.clear();
    lines.FailOpen = c.failOpen;
    StartWith(c.config);
    EXPECT_EQ(lines.Events, c.atStart);
    EXPECT_EQ(station.Record().ComOpen, !c.atStart.empty() && !c.failOpen);
    audio.FailOutput = c.failOutput;
    audio.FailInput = c.failInput;
    lines.Events.clear();
    Button1Click();
    EXPECT_EQ(lines.Events, c.atTxOn);
    lines.Events.clear();
    Button1Click();
    EXPECT_EQ(lines.Events, c.atTxOff);
    ASSERT_EQ(alerts.size(), c.alertCount);
    if (c.failOpen) {
      EXPECT_EQ(alerts[0], std::make_pair(std::string(StationAlertTitle), std::string("Cannot open COM Port")));
    }
  }
}

// Keyed only once the output plays; released only once capture runs again.
TEST_F(PttKeying, KeyedAfterPlaybackStartsReleasedAfterCaptureRestarts) {
  StartWith("G4ABC COM1 NONE");
  Events seen;
  lines.OnSetLines = [&](bool up) {
    if (up)
      seen.push_back(PlaybackBuffer(0) && station.Record().Transmitting ? "up while playing" : "up too early");
    else
      seen.push_back(!PlaybackBuffer(0) && audio.InputsOpened == 1 ? "down while capturing" : "down too early");
  };
  Button1Click();
  Button1Click();
  EXPECT_EQ(seen, (Events{"up while playing", "down while capturing"}));
}

// Two quick clicks end in receive with PTT released, capture running and the
// type-ahead box empty.
TEST_F(PttKeying, TwoQuickClicksEndReleased) {
  StartWith("G4ABC COM3 NONE");
  form.Memo4.Insert("CQ");
  lines.Events.clear();
  Button1Click();
  Button1Click();
  EXPECT_EQ(lines.Events, (Events{"up", "down"}));
  EXPECT_EQ(form.Button1.Caption(), "Tx ON");
  EXPECT_EQ(audio.InputsOpened, 1u);
  EXPECT_EQ(form.Memo4.Text(), "");
}

// OK closes an open port before opening the chosen one, the same port too;
// NONE releases and closes it; a failed open leaves no port.
TEST_F(PttKeying, SetUpOkReopensOrClosesThePort) {
  struct Case {
    const char* config;
    int portItem;
    bool failOpen;
    Events atOk;
    bool open;
  };
  const Case cases[] = {
      {"G4ABC COM2 NONE", 1, false, {"close", "open COM2", "down"}, true},
      {"G4ABC COM2 NONE", 2, false, {"close", "open COM3", "down"}, true},
      {"G4ABC COM2 NONE", 4, false, {"down", "close"}, false},
      {"G4ABC COM2 NONE", 0, true, {"close", "open COM1"}, false},
      {"G4ABC NONE NONE", 4, false, {}, false},
      {"G4ABC NONE NONE", 3, false, {"open COM4", "down"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.config << " item " << c.portItem);
    station.ResetRecord();
    lines.FailOpen = false;
    StartWith(c.config);
    SetUp1Click();
    form.RadioGroup1.SetItemIndex(c.portItem);
    lines.Events.clear();
    lines.FailOpen = c.failOpen;
    BitBtn1Click();
    EXPECT_EQ(lines.Events, c.atOk);
    EXPECT_EQ(station.Record().ComOpen, c.open);
    // Transmitting afterwards keys the port only when one is open.
    lines.Events.clear();
    Button1Click();
    EXPECT_EQ(lines.Events, c.open ? Events{"up"} : Events{});
    Button1Click();
  }
}

// A port that will not move its lines is no PTT port: at open it is closed
// again and reported as not opened; one that stops obeying later is reported
// with the system's reason, closed (released first) and the transmission ends.
TEST_F(PttKeying, APortThatRefusesTheLinesIsReported) {
  lines.FailLines = true;
  StartWith("G4ABC COM1 NONE");
  EXPECT_EQ(lines.Events, (Events{"open COM1", "down", "close"}));
  EXPECT_FALSE(station.Record().ComOpen);
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{{StationAlertTitle, "Cannot open COM Port"}}));

  station.ResetRecord();
  alerts.clear();
  lines.FailLines = false;
  StartWith("G4ABC COM2 NONE");
  lines.FailLines = true;
  lines.Events.clear();
  Button1Click();
  EXPECT_EQ(lines.Events, (Events{"up", "down", "close"}));
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                        {StationAlertTitle, "PTT COM2: Input/output error"}}));
}
