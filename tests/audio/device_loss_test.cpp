// SPDX-License-Identifier: GPL-3.0-or-later
// A sound card that goes away: while transmitting, the transmission ends and
// PTT is released; while receiving, the operator is told once and capture
// comes back by itself, at doubling waits, once the device does.
#include <chrono>
#include <thread>

#include "station_fixture.h"
#include "station/settings.h"
#include "station/switching.h"

namespace {
using Alerts = std::vector<std::pair<std::string, std::string>>;
using std::chrono::milliseconds;

const std::pair<std::string, std::string> InputLost{
    AudioAlertTitle, "Audio input device virtual input stopped; receiving resumes when it is back"};

class DeviceLoss : public StationTest {
 protected:
  // Receiving, as the window's start-up leaves it, with PTT on COM1.
  void Receive() {
    WriteFile("QUORIVEN.INI", "G4ABC COM1 NONE");
    LoadStationSettings();
    Start(1);
    StartCapture(station.Record(), station.Record().SampleRate);
  }
  // As many capture ticks as a busy loop would make in a while.
  void Ticks() {
    for (int i = 0; i < 100; ++i) Timer3Timer(station.Record());
  }
};
}  // namespace

TEST_F(DeviceLoss, OutputLostWhileTransmittingEndsItAndReleasesPtt) {
  Receive();
  Button1Click();  // Tx ON
  lines.Events.clear();
  EXPECT_FALSE(EndTransmissionIfOutputLost());  // a working device is left alone
  audio.LoseDevices();
  audio.FailInput = true;  // gone with the output
  EXPECT_TRUE(EndTransmissionIfOutputLost());
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"down"}));
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(form.Button1.Caption(), "Tx ON");
  EXPECT_TRUE(form.Timer3.Enabled());
  EXPECT_EQ(PlaybackBuffer(0), nullptr);
  // Told once, and not that the input cannot be opened: it is awaited.
  EXPECT_EQ(alerts, (Alerts{{AudioAlertTitle, "Audio output device virtual output stopped; the transmission has ended"}}));
  EXPECT_FALSE(EndTransmissionIfOutputLost());
  const unsigned opened = audio.InputsOpened;
  audio.FailInput = false;
  std::this_thread::sleep_for(milliseconds(1100));
  Ticks();
  EXPECT_EQ(audio.InputsOpened, opened + 1);
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(DeviceLoss, InputLostIsToldOnceAndReopenedWithBackoff) {
  Receive();
  const unsigned opened = audio.InputsOpened;
  audio.LoseDevices();
  audio.FailInput = true;
  Ticks();
  EXPECT_EQ(alerts, (Alerts{InputLost}));
  // The first try a second after the loss fails quietly; the next waits two.
  std::this_thread::sleep_for(milliseconds(1100));
  Ticks();
  audio.FailInput = false;
  Ticks();
  EXPECT_EQ(audio.InputsOpened, opened);
  std::this_thread::sleep_for(milliseconds(2100));
  Ticks();
  EXPECT_EQ(audio.InputsOpened, opened + 1);
  EXPECT_EQ(alerts, (Alerts{InputLost}));

  // Captured blocks flow into the ring again.
  const unsigned in = station.Record().BlocksIn;
  audio.Advance(CaptureBlockLen);
  Timer3Timer(station.Record());
  EXPECT_EQ(station.Record().BlocksIn, in + 1);

  // Transmitting in between forgets the lost input; the failure at Tx OFF is
  // reported as any failed open is.
  audio.LoseDevices();
  Ticks();
  audio.FailInput = true;
  Button1Click();
  Button1Click();
  EXPECT_EQ(alerts, (Alerts{InputLost, InputLost, {AudioAlertTitle, "Cannot Open Audio Input Device"}}));
}
