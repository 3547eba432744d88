// SPDX-License-Identifier: GPL-3.0-or-later
// The station's devices in "kemro.conf": read at start-up, a bad PTT method
// reported with its key and value, the dialog's choices written back with
// the other lines kept, an absent saved device named in the warning and
// kept, and a file that cannot be written.
#include "station/station_devices.h"

#include <sys/stat.h>

#include "audio/capture.h"
#include "audio/playback.h"
#include "station/settings_file.h"
#include "station_fixture.h"
#include "tx/ptt.h"
#include "station/switching.h"

class StationDevicesTest : public StationTest {
 protected:
  void Load(const std::string& conf) {
    WriteFile(ExtendedSettingsName, conf);
    LoadExtendedSettings();
    LoadStationDevices();
  }
};

TEST_F(StationDevicesTest, NoKeysMeanTheDescribedDevicesAndPort) {
  Load("");
  const StationDevices d = CurrentStationDevices();
  EXPECT_EQ(d.Input, "");
  EXPECT_EQ(d.Output, "");
  EXPECT_TRUE(d.Ptt == PttMethod{});
  EXPECT_TRUE(lines.Events.empty());  // the Set Up port opens with "QUORIVEN.INI"
  ReportSettingsProblems();
  EXPECT_TRUE(alerts.empty());
}

TEST_F(StationDevicesTest, KeysAreReadAndABadMethodIsReportedOnce) {
  Load("audio.input = kemro_radio_a\naudio.output = hw:CARD=CODEC,DEV=0\nptt = serial:/dev/ttyUSB0:rts\n");
  StationDevices d = CurrentStationDevices();
  EXPECT_EQ(d.Input, "kemro_radio_a");
  EXPECT_EQ(d.Output, "hw:CARD=CODEC,DEV=0");
  EXPECT_EQ(PttMethodText(d.Ptt), "serial:/dev/ttyUSB0:rts");
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"open /dev/ttyUSB0", "down rts"}));
  TheStation().Keying.Close();

  for (const char* bad : {"serial:/dev/ttyUSB0:up", "COM1", "hamlib:x:y", "rigctld:host"}) {
    SCOPED_TRACE(bad);
    alerts.clear();
    Load(std::string("ptt = ") + bad + "\n");
    EXPECT_TRUE(TheStation().Keying.Method() == PttMethod{});
    ReportSettingsProblems();
    ReportSettingsProblems();
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {"Kemro settings",
                           std::string("kemro.conf: bad value for ptt: \"") + bad + "\" (the default is used)"}}));
  }
}

TEST_F(StationDevicesTest, TheDialogsChoicesAreWrittenBackBesideTheOtherLines) {
  Load("# my station\nsquelch = 3\naudio.output = old\n");
  StationDevices d;
  d.Input = "kemro_radio_b";
  d.Output = "kemro_radio_a";
  d.Ptt = *ParsePttMethod("none");
  ApplyStationDevices(d);
  EXPECT_EQ(ReadFile(ExtendedSettingsName),
            "# my station\nsquelch = 3\naudio.output = kemro_radio_a\naudio.input = kemro_radio_b\nptt = none\n");
  EXPECT_EQ(ChosenInputDevice, "kemro_radio_b");
  // Read back as the next start-up reads it.
  TheStation().Keying.SetMethod(PttMethod{});
  ChosenInputDevice.clear();
  LoadExtendedSettings();
  LoadStationDevices();
  const StationDevices back = CurrentStationDevices();
  EXPECT_EQ(back.Input, d.Input);
  EXPECT_EQ(back.Output, d.Output);
  EXPECT_TRUE(back.Ptt == d.Ptt);
  EXPECT_TRUE(alerts.empty());
}

// A file that cannot be replaced (here a directory stands in its place): the
// warning names it, and the choices apply all the same for this run.
TEST_F(StationDevicesTest, AFileThatCannotBeWrittenIsReportedAndTheChoicesStillApply) {
  Load("audio.input = x\n");
  std::filesystem::remove(ExtendedSettingsName);
  std::filesystem::create_directory(ExtendedSettingsName);
  StationDevices d;
  d.Output = "kemro_radio_a";
  ApplyStationDevices(d);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "Kemro settings");
  EXPECT_EQ(alerts[0].second.rfind("Cannot write settings\nkemro.conf: ", 0), 0u) << alerts[0].second;
  EXPECT_EQ(ChosenOutputDevice, "kemro_radio_a");
}

// A saved device that is absent: the warning names it on a second line, the
// choice is kept, and nothing is opened in its place.
TEST_F(StationDevicesTest, AnAbsentSavedDeviceIsNamedAndKept) {
  Load("audio.input = kemro_radio_a\naudio.output = kemro_radio_b\n");
  audio.DeviceNames = {"kemro_radio_b"};
  Start(1);
  StartCapture(station.Record(), station.Record().SampleRate);
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                        {AudioAlertTitle, "Cannot Open Audio Input Device\nkemro_radio_a"}}));
  EXPECT_EQ(audio.InputsOpened, 0u);
  Button1Click();
  EXPECT_EQ(audio.OutputsOpened, 1u);
  EXPECT_EQ(audio.LastName, "kemro_radio_b");
  Button1Click();
  audio.DeviceNames.clear();
  alerts.clear();
  Button1Click();
  EXPECT_EQ(alerts[0], std::make_pair(std::string(AudioAlertTitle),
                                      std::string("Cannot Open Audio Output Device\nkemro_radio_b")));
  EXPECT_EQ(audio.OutputsOpened, 1u);
  Button1Click();
  EXPECT_EQ(ChosenInputDevice, "kemro_radio_a");
  EXPECT_EQ(ChosenOutputDevice, "kemro_radio_b");
  EXPECT_EQ(ReadFile(ExtendedSettingsName), "audio.input = kemro_radio_a\naudio.output = kemro_radio_b\n");
}

// tx-watchdog: minutes, off when absent; a bad value reported and off; the
// dialog's value written back, and off left unwritten in a file without it.
TEST_F(StationDevicesTest, TheTransmitWatchdogIsReadAndWrittenInMinutes) {
  struct Case {
    const char* conf;
    int minutes;
    bool reported;
  };
  const Case cases[] = {{"", 0, false}, {"tx-watchdog = 10\n", 10, false}, {"tx-watchdog = 0\n", 0, false},
                        {"tx-watchdog = ten\n", 0, true}, {"tx-watchdog = -3\n", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf);
    alerts.clear();
    Load(c.conf);
    EXPECT_EQ(CurrentStationDevices().TxWatchdogMinutes, c.minutes);
    EXPECT_EQ(TheStation().Keying.Watchdog(), std::chrono::minutes(c.minutes));
    ReportSettingsProblems();
    EXPECT_EQ(alerts.size(), c.reported ? 1u : 0u);
  }
  Load("");
  StationDevices d = CurrentStationDevices();
  ApplyStationDevices(d);
  EXPECT_EQ(ReadFile(ExtendedSettingsName).find("tx-watchdog"), std::string::npos);
  d.TxWatchdogMinutes = 15;
  ApplyStationDevices(d);
  EXPECT_NE(ReadFile(ExtendedSettingsName).find("tx-watchdog = 15\n"), std::string::npos);
  EXPECT_EQ(TheStation().Keying.Watchdog(), std::chrono::minutes(15));
  TheStation().Keying.SetWatchdog(std::chrono::seconds(0));
}
