// SPDX-License-Identifier: GPL-3.0-or-later
// What the window adds for operating: the status bar in receive and
// transmit, Escape and Ctrl+T, the squelch controls, the receive log, the
// echo's colours, Help's failure, the View sizes and pane text size at
// start, the pointer readout, accessible names; and the program's own
// command line (--help, --version, --station).
#include "window/operating_window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "cli/run_cli.h"
#include "gui/window_fixture.h"
#include "modem/speed.h"
#include "rx/squelch.h"
#include "station/listeners.h"
#include "station/receive_log.h"
#include "station/settings_file.h"
#include "station/speed.h"
#include "station/station.h"
#include "ui/form.h"

namespace {
class Operating : public Window {
 protected:
  ~Operating() override {
    SetSquelch(station.Main, false, 0);
    ExtendedSettings = SettingsFile{};
  }
  // Start-up as the window does it, with this extended settings file.
  void OpenWith(const std::string& settings) {
    std::ofstream(ExtendedSettingsName) << settings;
    Open();
  }
  StatusBar& Bar() { return form->Operating->Bar; }
  std::string Setting(const std::string& key) {
    SettingsFile s;
    std::string error;
    s.Load(ExtendedSettingsName, &error);
    return s.GetString(key, "(absent)");
  }
  std::string TodaysLog() {
    char name[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(name, sizeof name, "log/%Y-%m-%d.log", std::gmtime(&now));
    return ReadWhole(name);
  }
  void Activate() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
};

TEST_F(Operating, StatusBarInReceiveAndTransmit) {
  Open();
  Activate();
  TForm1& f = *form;
  StatusBar& bar = Bar();
  struct Expect {
    const char* air;
    QColor colour;
    const char *centre, *speed, *squelch, *log;
  };
  auto check = [&](const Expect& e) {
    bar.Refresh();
    EXPECT_EQ(bar.Air->text().toStdString(), e.air);
    EXPECT_EQ(bar.Air->palette().color(QPalette::Window), e.colour);
    EXPECT_EQ(bar.Air->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(bar.Air->autoFillBackground());
    EXPECT_EQ(bar.Centre->text().toStdString(), e.centre);
    EXPECT_EQ(bar.Speed->text().toStdString(), e.speed);
    EXPECT_EQ(bar.Squelch->text().toStdString(), e.squelch);
    EXPECT_EQ(bar.Log->text().toStdString(), e.log);
  };
  check({"RX", StatusBar::ReceiveColour, "Centre 1000 Hz", "Speed 2", "SQL off", "Log on"});
  QTest::mouseRelease(f.Image1, Qt::LeftButton, {}, QPoint(101, 10));  // a click tunes
  f.RadioGroup3->findChildren<QRadioButton*>()[2]->click();
  check({"RX", StatusBar::ReceiveColour, "Centre 900 Hz", "Speed 4", "SQL off", "Log on"});
  SetCentreFrequency(905);  // as the AFC moves it
  QTest::keyClick(f.Memo4, Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(station.Record().Transmitting);
  check({"ON AIR", StatusBar::OnAirColour, "Centre 905 Hz", "Speed 4", "SQL off", "Log on"});
  QTest::keyClick(f.Memo4, Qt::Key_T, Qt::ControlModifier);
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(f.Button1->text().toStdString(), "Tx ON");
  check({"RX", StatusBar::ReceiveColour, "Centre 905 Hz", "Speed 4", "SQL off", "Log on"});
}

TEST_F(Operating, EscapeEndsATransmission) {
  Open();
  Activate();
  TForm1& f = *form;
  f.SetUp1->trigger();  // Set Up open: Tx ON closes it, as its Cancel would
  f.Button1->click();
  ASSERT_TRUE(station.Record().Transmitting);
  EXPECT_TRUE(f.Panel1->isHidden());
  QTest::keyClick(f.Memo4, Qt::Key_Escape);  // the transmission ends, as Tx OFF
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(f.Button1->text().toStdString(), "Tx ON");
  EXPECT_TRUE(f.Timer1.Enabled() && f.Timer3.Enabled());
  QTest::keyClick(f.Memo4, Qt::Key_Escape);  // in receive it does nothing
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(f.Button1->text().toStdString(), "Tx ON");
}

TEST_F(Operating, SquelchSwitchLevelAndIndicator) {
  OpenWith("squelch-level = 12\n");
  OperatingAids& o = *form->Operating;
  StatusBar& bar = Bar();
  EXPECT_FALSE(station.Main.Squelch.On);
  EXPECT_EQ(station.Main.Squelch.Level, 12);
  EXPECT_EQ(bar.Squelch->text().toStdString(), "SQL off");
  const auto twelve = std::find(SquelchLevels.begin(), SquelchLevels.end(), 12) - SquelchLevels.begin();
  EXPECT_TRUE(o.SquelchLevel[twelve]->isChecked());
  o.SquelchItem->trigger();
  EXPECT_TRUE(station.Main.Squelch.On);
  EXPECT_EQ(Setting(SquelchKey), "on");
  bar.Refresh();
  EXPECT_EQ(bar.Squelch->text().toStdString(), "SQL 12 dB");
  EXPECT_FALSE(bar.Squelch->autoFillBackground());  // closed: not lit
  station.Main.Squelch.Open = true;
  bar.Refresh();
  EXPECT_EQ(bar.Squelch->palette().color(QPalette::Window), StatusBar::SquelchOpenColour);
  EXPECT_TRUE(bar.Squelch->autoFillBackground());
  o.SquelchLevel[0]->trigger();
  EXPECT_EQ(station.Main.Squelch.Level, SquelchLevels[0]);
  EXPECT_TRUE(station.Main.Squelch.On);
  EXPECT_FALSE(o.SquelchLevel[twelve]->isChecked());
  EXPECT_EQ(Setting(SquelchLevelKey), std::to_string(SquelchLevels[0]));
  o.SquelchItem->trigger();
  EXPECT_FALSE(station.Main.Squelch.On);
  EXPECT_FALSE(station.Main.Squelch.Open);
  EXPECT_EQ(Setting(SquelchKey), "off");
  bar.Refresh();
  EXPECT_EQ(bar.Squelch->text().toStdString(), "SQL off");
  EXPECT_FALSE(bar.Squelch->autoFillBackground());
}

TEST_F(Operating, SquelchOnFromTheSettingsAtStart) {
  OpenWith("squelch = on\nsquelch-level = 99\n");
  EXPECT_TRUE(station.Main.Squelch.On);
  EXPECT_EQ(station.Main.Squelch.Level, SquelchDefaultLevel);  // the bad level is reported and replaced
  ASSERT_EQ(alerts.size(), 2u);  // no QUORIVEN.INI, then the bad value
  EXPECT_NE(alerts[1].second.find("squelch-level"), std::string::npos) << alerts[1].second;
  EXPECT_TRUE(form->Operating->SquelchItem->isChecked());
}

TEST_F(Operating, ReceiveLogOfTheTestSignalAndOfWhatWasSent) {
  Open();
  TForm1& f = *form;
  f.show();
  QTest::mouseRelease(f.Image1, Qt::LeftButton, {}, QPoint(101, 10));  // 900 Hz, the test signal's centre
  f.Button2->click();
  ASSERT_TRUE(RunUntil([&] { return TodaysLog().find("WHOLE KEMRO") != std::string::npos; }, 60000)) << TodaysLog();
  f.Button2->click();
  Ui.Memo4->Insert("Ab");  // 'b' is taken but cannot be sent
  f.Button1->click();
  ASSERT_TRUE(RunUntil([&] { return Text(f.Memo5) == "Ab"; }, 20000)) << Text(f.Memo5);
  f.Button1->click();
  const std::string log = TodaysLog();
  const std::size_t rx = log.find(" 900 Hz RX: "), tx = log.find(" Hz TX: A\n");
  ASSERT_NE(rx, std::string::npos) << log;
  ASSERT_NE(tx, std::string::npos) << log;
  EXPECT_LT(rx, tx);
  EXPECT_EQ(log[rx - 1], 'Z');  // the stamp's UTC mark
  EXPECT_EQ(log[rx - 20], '2');  // ...and its year, 19 characters before

  // The echo keeps its text; the character not sent is grey.
  QTextBlock block = f.Memo5->document()->firstBlock();
  std::vector<QColor> colours;
  for (auto it = block.begin(); !it.atEnd(); ++it)
    for (int i = 0; i < it.fragment().length(); ++i) colours.push_back(it.fragment().charFormat().foreground().color());
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0], QColor(Qt::red));
  EXPECT_EQ(colours[1], QColor(OperatingAids::NotSentColour));

  // Turned off from the menu: remembered, shown, and nothing more is written.
  form->Operating->ReceiveLogItem->trigger();
  EXPECT_EQ(Setting(ReceiveLogKey), "off");
  EXPECT_TRUE(station.Heard.Empty() && station.Sent.Empty());
  Bar().Refresh();
  EXPECT_EQ(Bar().Log->text().toStdString(), "Log off");
}

TEST_F(Operating, HelpWithoutItsPageNamesThePath) {
  Open();
  alerts.clear();
  form->Help1->trigger();
  ASSERT_EQ(alerts.size(), 1u);
  const std::string page = Dir() + "/kemro26.htm";
  EXPECT_NE(alerts[0].second.find("Cannot open the help page " + page), std::string::npos) << alerts[0].second;
  EXPECT_NE(alerts[0].second.find("xdg-open " + page), std::string::npos) << alerts[0].second;
}

// With the page in place: xdg-open that fails (as it does when there is no
// browser) or no opener at all gives the same warning; one that succeeds
// gets the page and nothing is shown. The stand-in xdg-open records its
// argument and exits with the status given.
TEST_F(Operating, HelpWarnsWhenNoBrowserTakesThePage) {
  Open();
  std::ofstream("kemro26.htm") << "<html></html>";
  const std::string bin = Dir() + "/bin", page = Dir() + "/kemro26.htm", path = std::getenv("PATH");
  mkdir(bin.c_str(), 0755);
  struct Case {
    int status;  // of the stand-in; -1: no xdg-open on PATH
    bool warned;
  };
  for (const Case& c : {Case{3, true}, Case{4, true}, Case{0, false}, Case{-1, true}}) {
    SCOPED_TRACE(c.status);
    std::remove((bin + "/xdg-open").c_str());
    std::remove("opened");
    if (c.status >= 0) {
      std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" > " << Dir() << "/opened\nexit " << c.status << "\n";
      chmod((bin + "/xdg-open").c_str(), 0755);
    }
    setenv("PATH", (bin + (c.status >= 0 ? ":" + path : std::string())).c_str(), 1);
    alerts.clear();
    form->Help1->trigger();
    if (c.warned) {
      ASSERT_TRUE(RunUntil([&] { return !alerts.empty(); }, 10000));
    } else {
      RunUntil([&] { return ReadWhole("opened") == page + "\n" && !alerts.empty(); }, 1000);
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(alerts.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_NE(alerts[0].second.find("xdg-open " + page), std::string::npos) << alerts[0].second;
    }
    if (c.status >= 0) {
      EXPECT_EQ(ReadWhole("opened"), page + "\n");
    }
  }
}

TEST_F(Operating, ViewSizeAndPaneTextSizeRemembered) {
  OpenWith("view-size = 150\npane-font-size = 14\n");
  TForm1& f = *form;
  OperatingAids& o = *f.Operating;
  EXPECT_TRUE(o.ViewSize[1]->isChecked());
  for (QPlainTextEdit* m : {f.Memo1, f.Memo2, f.Memo4, f.Memo5}) EXPECT_EQ(m->font().pointSize(), 14);
  EXPECT_EQ(f.font().pointSize(), 8);  // the described controls keep theirs
  alerts.clear();
  o.ViewSize[2]->trigger();
  EXPECT_EQ(Setting(ViewSizeKey), "200");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].second.find("next start"), std::string::npos);
  o.PaneFont[4]->trigger();
  EXPECT_EQ(f.Memo4->font().pointSize(), PaneFontSizes[4]);
  EXPECT_EQ(Setting(PaneFontKey), std::to_string(PaneFontSizes[4]));
}

// What the program does before its application exists.
TEST_F(Operating, ViewSizeBecomesQtsScaleFactorAtStart) {
  struct Case {
    const char *settings, *environment, *scale;
  };
  const Case cases[] = {
      {"", nullptr, nullptr},
      {"view-size = 100\n", nullptr, nullptr},
      {"view-size = 150\n", nullptr, "1.5"},
      {"view-size = 200\n", nullptr, "2"},
      {"view-size = 120\n", nullptr, nullptr},  // bad: the window reports it
      {"view-size = 200\n", "1.25", "1.25"},    // the environment wins
  };
  for (const Case& c : cases) {
    std::ofstream(ExtendedSettingsName) << c.settings;
    if (c.environment) setenv("QT_SCALE_FACTOR", c.environment, 1);
    else unsetenv("QT_SCALE_FACTOR");
    ApplyViewSize();
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    EXPECT_EQ(scale ? std::string(scale) : "(unset)", c.scale ? c.scale : "(unset)") << c.settings;
  }
  unsetenv("QT_SCALE_FACTOR");
}

TEST_F(Operating, PointedFrequencyHidesWhenThePointerLeavesTheWaterfall) {
  Open();
  TForm1& f = *form;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::mouseMove(f.Image1, QPoint(50, 10));
  ASSERT_FALSE(f.Panel2->isHidden());
  QTest::mouseMove(f.Label5, QPoint(5, 5));  // onto a label beside it: not the window's surface
  EXPECT_TRUE(f.Panel2->isHidden());
  QTest::mouseMove(f.Image1, QPoint(60, 10));
  ASSERT_FALSE(f.Panel2->isHidden());
  QEvent leave(QEvent::Leave);  // out of the window, as the platform tells it
  QApplication::sendEvent(f.Image1, &leave);
  EXPECT_TRUE(f.Panel2->isHidden());
}

TEST_F(Operating, PicturesGroupsAndIndicatorsHaveAccessibleNames) {
  Open(false);
  TForm1& f = *form;
  StatusBar& bar = Bar();
  for (QWidget* w : std::initializer_list<QWidget*>{f.Image1, f.Image2, f.Image3, f.RadioGroup1, f.RadioGroup2,
                                                   f.RadioGroup3, f.Label8, f.Label11, f.Panel2, f.Memo1, f.Memo2,
                                                   bar.Air, bar.Centre, bar.Speed, bar.Squelch, bar.Log}) {
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->accessibleName().toStdString();
  }
}

// What the receiver writes into either pane reaches a screen reader as
// inserted text. Qt's accessibility bridge is live only under
// scripts/a11y-session.sh (ctest gui.accessibility); elsewhere this skips.
std::vector<std::pair<QObject*, QString>> Announced;
TEST_F(Operating, ReceivePanesAnnounceNewText) {
  if (!std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) GTEST_SKIP() << "runs under scripts/a11y-session.sh";
  Open();
  form->show();
  ASSERT_TRUE(RunUntil([] { return QAccessible::isActive(); }, 20000));
  Announced.clear();
  const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
    if (e->type() == QAccessible::TextInserted)
      Announced.push_back({e->object(), static_cast<QAccessibleTextInsertEvent*>(e)->textInserted()});
  });
  Ui.Memo1->Insert("Q");  // as the receiver writes its panes
  Ui.Memo2->Insert("R");
  QAccessible::installUpdateHandler(previous);
  const std::vector<std::pair<QObject*, QString>> expected{{form->Memo1, "Q"}, {form->Memo2, "R"}};
  EXPECT_EQ(Announced, expected);
}

// The program itself, run as a separate process.
CliResult RunApp(const std::vector<std::string>& args, const std::string& dir) {
  std::string cmd = "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " + ShellQuote(KEMRO_APP_PATH);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " >" + ShellQuote(dir + "/out") + " 2>" + ShellQuote(dir + "/err");
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWhole(dir + "/out"), ReadWhole(dir + "/err")};
}

TEST_F(Operating, HelpVersionAndUnknownOptions) {
  for (const char* word : {"--help", "-h"}) {
    const CliResult help = RunApp({word}, Dir());
    EXPECT_EQ(help.Status, 0) << word;
    EXPECT_EQ(help.Out.rfind("Usage: kemro [--station [DIR]]", 0), 0u) << help.Out;
  }
  const CliResult version = RunApp({"--version"}, Dir());
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind(std::string("kemro ") + KEMRO_VERSION + "\n", 0), 0u) << version.Out;
  EXPECT_NE(version.Out.find("GNU GPL version 3 or later"), std::string::npos) << version.Out;
  // The last word is the one named in the message.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"-x"}, {"extra"}, {"--version", "extra"}, {"--station", Dir(), "extra"}, {"--station", "--station"}};
  for (const auto& words : bad) {
    const CliResult r = RunApp(words, Dir());
    EXPECT_EQ(r.Status, 2) << words.back();
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find(words.back()), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

// Started with --station, the program works in that directory, made with the
// help page when new; without DIR in ~/.local/share/kemro.
TEST_F(Operating, StationDirectoryIsMadeAndEntered) {
  struct Case {
    std::vector<std::string> args;
    std::string station;
  };
  const std::string home = Dir() + "/home";
  const Case cases[] = {
      {{"--station", Dir() + "/a/b"}, Dir() + "/a/b"},
      {{"--station=" + Dir() + "/c"}, Dir() + "/c"},
      {{"--station"}, home + "/.local/share/kemro"},
  };
  for (const Case& c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> argv{const_cast<char*>(KEMRO_APP_PATH)};
      for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KEMRO_APP_PATH, argv.data());
      _exit(127);
    }
    const std::string cwd = "/proc/" + std::to_string(pid) + "/cwd";
    std::error_code ec;
    for (int i = 0; i < 100 && std::filesystem::read_symlink(cwd, ec).string() != c.station; ++i) usleep(50000);
    EXPECT_EQ(std::filesystem::read_symlink(cwd, ec).string(), c.station);
    kill(pid, SIGTERM);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(ReadWhole(c.station + "/kemro26.htm"), ReadWhole(std::filesystem::path(KEMRO_APP_PATH).parent_path() /
                                                               "kemro26.htm"));
  }
}
}  // namespace
