// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT policy over the recorder of the serial port: a device by path with
// each line choice, release before every close, no keying without an
// output, a port that fails or vanishes while keyed, the Set Up panel while
// transmitting, and "Test PTT".
#include "tx/ptt.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/playback.h"
#include "station_fixture.h"
#include "station/switching.h"
#include "station/settings.h"

using Events = std::vector<std::string>;

namespace {
PttMethod Serial(const std::string& path, unsigned lines) {
  PttMethod m = *ParsePttMethod("serial:" + path + ":" + SerialLineWord(lines));
  return m;
}
}  // namespace

class PttPolicy : public StationTest {
 protected:
  // Receiving, as the window is after start-up, with `method` open.
  void StartWith(const PttMethod& method) {
    WriteFile("QUORIVEN.INI", "G4ABC COM1 NONE");
    TheStation().Keying.SetMethod(method);
    LoadStationSettings();  // the Set Up port opens only for the method SetUp
    TheStation().Keying.Open();
    Start(1);
    StartCapture(station.Record(), station.Record().SampleRate);
    station.Record().CaptureRunning = true;
  }
};

TEST_F(PttPolicy, ADeviceByPathKeysTheChosenLinesOnly) {
  struct Case {
    unsigned lines;
    Events all;
  };
  const Case cases[] = {
      // Open, Tx ON, Tx OFF, then the shut-down's release and close.
      {DtrLine, {"open /dev/ttyUSB0", "down dtr", "up dtr", "down dtr", "down dtr", "close"}},
      {RtsLine, {"open /dev/ttyUSB0", "down rts", "up rts", "down rts", "down rts", "close"}},
      {DtrAndRts, {"open /dev/ttyUSB0", "down", "up", "down", "down", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SerialLineWord(c.lines));
    lines.Events.clear();
    StartWith(Serial("/dev/ttyUSB0", c.lines));
    EXPECT_FALSE(station.Record().ComOpen);  // the Set Up panel's COM1 stays closed
    Button1Click();
    Button1Click();
    ShutDownStation();
    EXPECT_EQ(lines.Events, c.all);
    EXPECT_TRUE(alerts.empty());
  }
}

// The fault this mends: a port closed or replaced while keyed kept its lines
// raised. Every close now releases first, whatever replaces the line.
TEST_F(PttPolicy, EveryCloseWhileKeyedReleasesFirst) {
  struct Case {
    PttMethod method;
    void (*close)();
    const char* down;
  };
  const Case cases[] = {
      {Serial("/dev/ttyUSB1", RtsLine), [] { TheStation().Keying.Close(); }, "down rts"},
      {Serial("/dev/ttyUSB1", RtsLine), [] { TheStation().Keying.Open(); }, "down rts"},  // the same method anew
      {Serial("/dev/ttyUSB1", RtsLine), ShutDownStation, "down rts"},
      {PttMethod{}, [] { TheStation().Keying.CloseComPort(); }, "down"},  // the Set Up panel's OK
      {PttMethod{}, ShutDownStation, "down"},
  };
  for (const Case& c : cases) {
    StartWith(c.method);
    TheStation().Keying.Key();
    lines.Events.clear();
    c.close();
    ASSERT_GE(lines.Events.size(), 2u);
    EXPECT_EQ(lines.Events[0], c.down);
    EXPECT_EQ(lines.Events[1], "close");
    TheStation().Keying.Close();
  }
}

// Tried as a new user would: Set Up open, Tx ON, another port, OK. Tx ON now
// closes the panel as Cancel, so nothing can replace the keyed port.
TEST_F(PttPolicy, TxOnClosesTheSetUpPanelAsCancel) {
  TheStation().Keying.SetMethod(PttMethod{});
  WriteFile("QUORIVEN.INI", "G4ABC COM1 NONE");
  LoadStationSettings();
  Start(1);
  SetUp1Click();
  form.RadioGroup1.SetItemIndex(1);  // COM2
  lines.Events.clear();
  Button1Click();
  EXPECT_FALSE(form.Panel1.Visible());
  EXPECT_FALSE(form.Panel1.Enabled());
  EXPECT_FALSE(form.SetUp1.Enabled());
  Button1Click();
  EXPECT_EQ(lines.Events, (Events{"up", "down"}));
  EXPECT_STREQ(station.Record().PttPort, "COM1");
  EXPECT_EQ(ReadFile("QUORIVEN.INI"), "G4ABC COM1 NONE");
}

// With no output device Tx ON warns, keys nothing and the window is back in receive.
TEST_F(PttPolicy, NoOutputMeansNoKeyingAndBackToReceive) {
  for (const PttMethod& m : {PttMethod{}, Serial("/dev/ttyUSB0", DtrAndRts)}) {
    StartWith(m);
    audio.FailOutput = true;
    alerts.clear();
    lines.Events.clear();
    const unsigned inputs = audio.InputsOpened;
    Button1Click();
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {AudioAlertTitle, "Cannot Open Audio Output Device"}}));
    EXPECT_FALSE(station.Record().Transmitting);
    EXPECT_EQ(form.Button1.Caption(), "Tx ON");
    EXPECT_EQ(audio.InputsOpened, inputs + 1);  // receiving again
    for (const std::string& e : lines.Events) EXPECT_EQ(e.rfind("up", 0), std::string::npos) << e;
    audio.FailOutput = false;
    ShutDownStation();
  }
}

// A port that refuses its lines, or vanishes while keyed: a warning naming
// the method and the reason, the transmission ends, receiving goes on.
TEST_F(PttPolicy, APortThatFailsWhileKeyedEndsTheTransmission) {
  struct Case {
    PttMethod method;
    bool beforeKeying;  // the fault is there at Tx ON, else it comes while keyed
    bool* fault;
    std::string warning, status;
  };
  const std::string eio = std::strerror(EIO);
  const Case cases[] = {
      {Serial("/dev/ttyUSB0", RtsLine), true, &lines.FailLines, "PTT serial /dev/ttyUSB0 rts: " + eio,
       "serial /dev/ttyUSB0 rts (failed)"},
      {Serial("/dev/ttyUSB0", RtsLine), false, &lines.Gone, "PTT serial /dev/ttyUSB0 rts: " + eio,
       "serial /dev/ttyUSB0 rts (failed)"},
      {PttMethod{}, false, &lines.Gone, "PTT COM1: " + eio, "COM1 (failed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    lines.FailLines = lines.Gone = false;
    StartWith(c.method);
    alerts.clear();
    if (c.beforeKeying) *c.fault = true;
    Button1Click();
    if (!c.beforeKeying) {
      EXPECT_TRUE(station.Record().Transmitting);
      TheStation().Keying.Service();  // keyed and answering: nothing to say
      EXPECT_TRUE(alerts.empty());
      *c.fault = true;
    }
    TheStation().Keying.Service();
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{{StationAlertTitle, c.warning}}));
    EXPECT_FALSE(station.Record().Transmitting);
    EXPECT_EQ(form.Button1.Caption(), "Tx ON");
    EXPECT_TRUE(form.Timer3.Enabled());  // receiving
    EXPECT_FALSE(TheStation().Keying.LineOpen());
    EXPECT_EQ(TheStation().Keying.StatusText(), c.status);
    lines.FailLines = lines.Gone = false;
    ShutDownStation();
  }
}

// A port that will not drop its lines at open could never key: it is closed
// again and not used, the described port with the described warning.
TEST_F(PttPolicy, APortThatRefusesItsLinesAtOpenIsClosedAgain) {
  struct Case {
    PttMethod method;
    Events events;
    std::string warning;
  };
  const Case cases[] = {
      {PttMethod{}, {"open COM1", "down", "close"}, "Cannot open COM Port"},
      {Serial("/dev/ttyUSB0", DtrLine), {"open /dev/ttyUSB0", "down dtr", "close"},
       "PTT serial /dev/ttyUSB0 dtr: " + std::string(std::strerror(EIO))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    lines.FailLines = true;
    lines.Events.clear();
    alerts.clear();
    std::strcpy(station.Record().PttPort, "COM1");
    TheStation().Keying.SetMethod(c.method);
    TheStation().Keying.Open();
    EXPECT_EQ(lines.Events, c.events);
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{{StationAlertTitle, c.warning}}));
    EXPECT_FALSE(TheStation().Keying.LineOpen());
    EXPECT_FALSE(station.Record().ComOpen);
    lines.FailLines = false;
  }
}

// "Test PTT" keys the method shown for its second, then the line in use is back.
TEST_F(PttPolicy, TestPttKeysTheChosenMethodAndRestoresTheLineInUse) {
  StartWith(PttMethod{});  // COM1 of the Set Up panel
  ASSERT_TRUE(station.Record().ComOpen);
  lines.Events.clear();
  EXPECT_EQ(TheStation().Keying.BeginTest(Serial("/dev/ttyUSB0", DtrLine)), "");
  EXPECT_EQ(TheStation().Keying.EndTest(), "PTT serial /dev/ttyUSB0 dtr: keyed for 1 s and released");
  EXPECT_EQ(lines.Events,
            (Events{"close", "open /dev/ttyUSB0", "down dtr", "up dtr", "down dtr", "close", "open COM1", "down"}));
  EXPECT_TRUE(station.Record().ComOpen);
  EXPECT_TRUE(TheStation().Keying.Method() == PttMethod{});

  lines.FailOpen = true;
  EXPECT_EQ(TheStation().Keying.BeginTest(Serial("/dev/ttyUSB9", RtsLine)), "PTT serial /dev/ttyUSB9 rts: refused");
  lines.FailOpen = false;
  TheStation().Keying.EndTest();
  EXPECT_TRUE(station.Record().ComOpen);
  EXPECT_EQ(TheStation().Keying.BeginTest(*ParsePttMethod("none")), "PTT none: nothing is keyed");
  TheStation().Keying.EndTest();
  EXPECT_TRUE(alerts.empty());  // a test reports in the dialog, not in warnings
}

// The transmit watchdog: a transmission in which nothing is typed for its
// time ends in receive with a message; typing keeps it going; off (the
// default) never ends one.
TEST_F(PttPolicy, TheWatchdogEndsATransmissionNobodyTypesInto) {
  StartWith(Serial("/dev/ttyUSB0", RtsLine));
  Ptt& ptt = TheStation().Keying;
  EXPECT_EQ(ptt.Watchdog().count(), 0);  // off unless kemro.conf says otherwise
  ptt.SetWatchdog(std::chrono::seconds(1));
  Button1Click();
  for (int i = 0; i < 15; ++i) {  // 1.5 s, typing every 100 ms
    form.Memo4.Insert("E");
    TheStation().Keying.Service();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(station.Record().Transmitting);
  EXPECT_TRUE(alerts.empty());
  lines.Events.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  TheStation().Keying.Service();
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(form.Button1.Caption(), "Tx ON");
  EXPECT_EQ(lines.Events, Events{"down rts"});
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                        {StationAlertTitle, "Transmit watchdog: nothing was typed for 1 s; the transmission has ended"}}));
  ptt.SetWatchdog(std::chrono::seconds(0));
  ShutDownStation();
}
