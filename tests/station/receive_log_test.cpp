// SPDX-License-Identifier: GPL-3.0-or-later
// The receive log: line heads (stamp, centre, dial), new lines at over
// breaks and transmissions, daily files, every write on disk at once, and
// one warning when the log cannot be written while reception goes on.
#include "station/receive_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/run_cli.h"
#include "ui/alert.h"

namespace {
class ReceiveLogTest : public ::testing::Test {
 protected:
  ReceiveLogTest() : dir(MakeTempDir()) {
    previous_ = SetAlertFunction([this](const std::string& t, const std::string& x) { alerts.push_back({t, x}); });
  }
  ~ReceiveLogTest() override {
    SetAlertFunction(previous_);
    std::system(("rm -rf " + ShellQuote(dir)).c_str());
  }
  // A log whose clock and centre the test sets.
  std::unique_ptr<ReceiveLog> Make(const std::string& folder) {
    auto log = std::make_unique<ReceiveLog>(folder);
    log->Now = [this] { return now; };
    log->Centre = [this] { return centre; };
    log->Dial = [this] { return dial; };
    return log;
  }
  void Receive(ReceiveLog& log, const std::string& text) {
    for (char c : text) log.MainPaneCharacter(c);
  }

  std::string dir;
  std::time_t now = 1798329600;  // 2026-12-27T00:00:00Z
  unsigned centre = 1000;
  int64_t dial = 0;
  std::vector<std::pair<std::string, std::string>> alerts;

 private:
  AlertFunction previous_;
};

TEST_F(ReceiveLogTest, LinesStartAtOversAndTransmissions) {
  auto log = Make(dir + "/log");
  Receive(*log, "CQ DE G4ABC");
  now += OverGapSeconds - 1;  // a pause inside the over
  Receive(*log, " K");
  now += OverGapSeconds;  // long enough to be the next over
  centre = 1012;
  dial = 14071000;
  Receive(*log, "QQ0QQ");
  log->SquelchClosed();
  now += 1;
  Receive(*log, "AGN");
  now += 1;
  log->TransmissionStarted();
  for (char c : std::string("G4ABC DE QQ0QQ")) log->CharacterSent(c);
  log->TransmissionEnded();
  Receive(*log, "R\nR");  // a line break in the text stays on its line
  const std::string path = dir + "/log/2026-12-27.log";
  // Each character is on disk as soon as it is logged.
  EXPECT_EQ(ReadWhole(path),
            "2026-12-27T00:00:00Z 1000 Hz RX: CQ DE G4ABC K\n"
            "2026-12-27T00:00:19Z 1012 Hz dial 14071000 Hz RX: QQ0QQ\n"
            "2026-12-27T00:00:20Z 1012 Hz dial 14071000 Hz RX: AGN\n"
            "2026-12-27T00:00:21Z 1012 Hz dial 14071000 Hz TX: G4ABC DE QQ0QQ\n"
            "2026-12-27T00:00:21Z 1012 Hz dial 14071000 Hz RX: R R");
  log.reset();
  EXPECT_EQ(ReadWhole(path).back(), '\n');  // closed with the line ended
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ReceiveLogTest, AFileADayAppendedAcrossRuns) {
  auto log = Make(dir);
  now = 1798415999;  // 23:59:59 on the 27th
  Receive(*log, "AB");
  now += 1;  // midnight: the line goes on where it started
  Receive(*log, "C");
  now += OverGapSeconds;
  Receive(*log, "D");
  log.reset();
  log = Make(dir);  // a later run appends
  Receive(*log, "E");
  log.reset();
  EXPECT_EQ(ReadWhole(dir + "/2026-12-27.log"), "2026-12-27T23:59:59Z 1000 Hz RX: ABC\n");
  EXPECT_EQ(ReadWhole(dir + "/2026-12-28.log"),
            "2026-12-28T00:00:10Z 1000 Hz RX: D\n2026-12-28T00:00:10Z 1000 Hz RX: E\n");
}

TEST_F(ReceiveLogTest, AnUnwritableLogWarnsOnceAndReceptionGoesOn) {
  struct Case {
    std::string folder, named;
  };
  std::ofstream(dir + "/file") << "x";
  mkdir((dir + "/full").c_str(), 0755);
  symlink("/dev/full", (dir + "/full/2026-12-27.log").c_str());
  mkdir((dir + "/fifo").c_str(), 0755);
  mkfifo((dir + "/fifo/2026-12-27.log").c_str(), 0644);  // would hang an open for writing
  mkdir((dir + "/held").c_str(), 0755);
  auto holder = Make(dir + "/held");  // another program's log in the same folder
  holder->Holder = "kemro-cli listen";
  ASSERT_EQ(holder->TakeFolder(), "");
  const Case cases[] = {
      {dir + "/file/log", dir + "/file"},                 // a file where the folder should be
      {dir + "/full", dir + "/full/2026-12-27.log: not a regular file"},  // a device is never written
      {dir + "/fifo", dir + "/fifo/2026-12-27.log: not a regular file"},
      {dir + "/held", dir + "/held: in use by kemro-cli listen (process " + std::to_string(getpid()) + ")"},
  };
  for (const Case& c : cases) {
    alerts.clear();
    auto log = Make(c.folder);
    Receive(*log, "CQ");
    now += OverGapSeconds;
    Receive(*log, "CQ");
    log->TransmissionStarted();
    log->CharacterSent('K');
    ASSERT_EQ(alerts.size(), 1u) << c.folder;
    EXPECT_NE(alerts[0].second.find(c.named), std::string::npos) << alerts[0].second;
  }
}
}  // namespace
