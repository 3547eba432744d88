// SPDX-License-Identifier: GPL-3.0-or-later
// PTT by CAT through hamlib: the dummy rig in-process, and the network rig to
// a real rigctld on 127.0.0.1, read back through hamlib while transmitting
// and after each release path; a daemon killed or stopped while keyed.
#include "platform/hamlib_rig.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/rigctld.h"
#include "station/dial.h"
#include "station_fixture.h"
#include "tx/ptt.h"
#include "station/switching.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class HamlibPtt : public StationTest {
 protected:
  HamlibPtt() {
    UseHamlib();
    TheStation().Keying.SetDialSink(&DialFrequencyHz);
  }
  ~HamlibPtt() override {
    ShutDownStation();
    TheStation().Keying.SetDialSink(nullptr);
    DialFrequencyHz = 0;
  }
  // Receiving, as the window is after start-up, with `method` open.
  void StartWith(const std::string& method) {
    TheStation().Keying.SetMethod(*ParsePttMethod(method));
    TheStation().Keying.Open();
    form.Button1.SetCaption("Tx ON");
    Start(1);
    StartCapture(station.Record(), station.Record().SampleRate);
    station.Record().CaptureRunning = true;
  }
  // Each call of the window's own into the policy returns at once.
  static void ExpectQuick(void (*call)()) {
    const auto start = Clock::now();
    call();
    EXPECT_LT(Clock::now() - start, milliseconds(50));
  }
  // Services PTT as the window's tick does until `done`, for up to `limit`;
  // no tick holds the window up, whatever the rig does.
  static bool ServiceUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(4000)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      ExpectQuick([] { TheStation().Keying.Service(); });
      if (done()) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
};
}  // namespace

TEST_F(HamlibPtt, DummyRigInProcessIsKeyedAndReleasedAndReportsItsDial) {
  StartWith("hamlib:1:/dev/null");
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(ServiceUntil([] { return DialFrequencyHz.load() > 0 && TheStation().Keying.RigReported() == 0; }));
  ExpectQuick(Button1Click);  // Tx ON
  EXPECT_TRUE(ServiceUntil([] { return TheStation().Keying.RigReported() == 1; }));
  EXPECT_EQ(TheStation().Keying.StatusText(), "hamlib 1 /dev/null (keyed)");
  ExpectQuick(Button1Click);  // Tx OFF
  EXPECT_TRUE(ServiceUntil([] { return TheStation().Keying.RigReported() == 0; }));

  // "Test PTT" on the same rig: keyed for its second, then the line in use again.
  EXPECT_EQ(TheStation().Keying.BeginTest(*ParsePttMethod("hamlib:1:/dev/null:9600")), "");
  EXPECT_TRUE(ServiceUntil([] { return TheStation().Keying.RigReported() == 1; }));
  EXPECT_EQ(TheStation().Keying.EndTest(), "PTT hamlib 1 /dev/null: keyed for 1 s and released");
  EXPECT_TRUE(ServiceUntil([] { return TheStation().Keying.RigReported() == 0; }));
  EXPECT_TRUE(alerts.empty());
  ShutDownStation();
  EXPECT_EQ(DialFrequencyHz.load(), 0);  // no rig, no dial
}

TEST_F(HamlibPtt, ARigThatCannotBeOpenedIsNamedWithTheReason) {
  StartWith("hamlib:999999:/dev/ttyUSB9");
  EXPECT_TRUE(ServiceUntil([&] { return !alerts.empty(); }));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], std::make_pair(std::string(StationAlertTitle),
                                      std::string("PTT hamlib 999999 /dev/ttyUSB9: hamlib has no rig model 999999")));
  EXPECT_EQ(TheStation().Keying.StatusText(), "hamlib 999999 /dev/ttyUSB9 (failed)");
  // Tx ON first opens the rig again; it still cannot be: warned, and no
  // transmission (no audio without PTT).
  unsigned played = 0;
  audio.PlaybackSink = [&](const int16_t*, unsigned n) { played += n; };
  Button1Click();
  EXPECT_TRUE(ServiceUntil([&] {
    audio.Advance(80);
    return alerts.size() == 2;
  }));
  EXPECT_EQ(alerts.back(), alerts[0]);
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(form.Button1.Caption(), "Tx ON");
  EXPECT_EQ(played, 0u);
}

// Through rigctld: keyed and released, and released by every path that ends
// a transmission or the program (the window's close, File/Exit and the
// signals all end in ShutDownStation).
TEST_F(HamlibPtt, NetworkRigIsReleasedOnEveryPath) {
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  // A close waits for the release it posted, within the rig's time limit.
  const std::pair<const char*, void (*)()> cases[] = {
      {"Tx OFF", Button1Click},
      {"shut-down", ShutDownStation},
      {"close", [] { TheStation().Keying.Close(); }},
      {"reopened", [] { TheStation().Keying.Open(); }},
  };
  for (const auto& [path, release] : cases) {
    SCOPED_TRACE(path);
    StartWith(rig.Method());
    Button1Click();
    EXPECT_TRUE(rig.PttBecomes(1));
    if (release == Button1Click) ExpectQuick(release);
    else release();
    EXPECT_TRUE(rig.PttBecomes(0));
    ShutDownStation();
  }
  EXPECT_TRUE(alerts.empty());
}

// A daemon that dies, or stops answering, while keyed: the warning names the
// method and the reason, the transmission ends and receiving goes on; the
// window is never held up meanwhile.
TEST_F(HamlibPtt, ADaemonLostWhileKeyedEndsTheTransmission) {
  for (int signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(signal);
    Rigctld rig;
    alerts.clear();
    StartWith(rig.Method());
    Button1Click();
    ASSERT_TRUE(rig.PttBecomes(1));
    ASSERT_TRUE(ServiceUntil([] { return DialFrequencyHz.load() > 0; }));
    rig.Signal(signal);
    const auto start = Clock::now();
    EXPECT_TRUE(ServiceUntil([&] { return !alerts.empty(); }, milliseconds(6000)));
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    ASSERT_EQ(alerts.size(), 1u);
    const std::string lead = "PTT rigctld 127.0.0.1:" + std::to_string(rig.Port()) + ": ";
    EXPECT_EQ(alerts[0].second.rfind(lead, 0), 0u) << alerts[0].second;
    EXPECT_GT(alerts[0].second.size(), lead.size());  // and the reason
    EXPECT_EQ(DialFrequencyHz.load(), 0);             // the receive log has no stale dial
    EXPECT_FALSE(station.Record().Transmitting);
    EXPECT_EQ(form.Button1.Caption(), "Tx ON");
    EXPECT_TRUE(form.Timer3.Enabled());
    ExpectQuick(Button1Click);  // Tx ON again: no line, nothing waits
    ExpectQuick(Button1Click);
    ShutDownStation();
  }
}

// hamlib's failures as one line: its words, and for an I/O error the
// system's reason (no daemon on the port: the connection is refused).
TEST(HamlibLineText, AFailureIsOneLineWithTheSystemsReason) {
  UseHamlibHere();
  const auto line = MakeHamlibLine(NetworkRigModel, "127.0.0.1:1", 0);
  const std::string why = line->Open();
  EXPECT_EQ(why, std::string("IO error: ") + std::strerror(ECONNREFUSED));
}
