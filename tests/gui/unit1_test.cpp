// SPDX-License-Identifier: GPL-3.0-or-later
// The window under the offscreen platform: layout, switches, Tx/Rx round
// trips, the pointer, the panes, start-up, and the test signal decoded in the
// running window. Timers run under a real QEventLoop; the virtual audio
// devices are stepped by a timer of their own.
#include "window/Unit1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include <iterator>

#include "audio/playback.h"
#include "audio/virtual_backend.h"
#include "cli/run_cli.h"
#include "gui/window_fixture.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "platform/hamlib_rig.h"
#include "platform/rigctld.h"
#include "station/station.h"
#include "station_fixture.h"
#include "ui/alert.h"
#include "window/operating_window.h"
#include "window/qt/stop_signals.h"
#include "window/station_dialog.h"

namespace {

TEST_F(Window, LayoutAndInitialState) {
  Open(false);
  struct Place {
    QWidget* w;
    int x, y, width, height;
  };
  TForm1& f = *form;
  const Place places[] = {
      {f.Label4, 0, 24, 34, 13},     {f.Label5, 280, 24, 40, 13},    {f.Image2, 0, 64, 128, 64},
      {f.Image3, 128, 64, 80, 64},   {f.Image1, 0, 40, 320, 20},     {f.Label8, 280, 0, 41, 13},
      {f.Label9, 328, 48, 72, 13},   {f.Label11, 328, 0, 73, 13},    {f.Label10, 16, 236, 62, 13},
      {f.Label12, 320, 64, 56, 13},  {f.Memo1, 0, 136, 232, 97},     {f.Memo2, 233, 136, 232, 97},
      {f.Memo4, 0, 272, 465, 49},    {f.Button1, -11, 320, 60, 25},  {f.Button3, 48, 320, 57, 25},
      {f.Panel2, 88, 0, 185, 13},    {f.Button2, 104, 320, 57, 25},  {f.Panel1, 8, 0, 169, 217},
      {f.Button4, 160, 320, 65, 25}, {f.Button5, 224, 320, 65, 25},  {f.TrackBar1, 336, 16, 57, 29},
      {f.Button6, 288, 320, 89, 25}, {f.RadioGroup3, 208, 64, 105, 65}, {f.Button7, 320, 104, 25, 25},
      {f.Button8, 344, 104, 33, 25}, {f.Button9, 376, 320, 89, 25},  {f.Memo5, 104, 232, 361, 41},
      {f.Memo6, 0, 252, 97, 17},     {f.Button10, 376, 104, 41, 25}, {f.Button11, 416, 104, 41, 25},
      {f.Button12, 320, 80, 41, 25}, {f.Button13, 360, 80, 49, 25},  {f.Button14, 408, 80, 49, 25},
      {f.Label3, 0, 0, 107, 13},     {f.Label7, 112, 0, 41, 13},     {f.Label6, 160, 0, 13, 17},
      {f.Label1, 8, 16, 87, 13},     {f.Label2, 8, 32, 64, 13},      {f.Memo3, 24, 48, 81, 17},
      {f.RadioGroup1, 8, 88, 73, 89}, {f.RadioGroup2, 88, 88, 73, 89}, {f.BitBtn1, 8, 184, 65, 25},
      {f.BitBtn2, 88, 184, 65, 25},
  };
  for (const Place& p : places)
    EXPECT_EQ(p.w->geometry(), QRect(p.x, p.y, p.width, p.height)) << p.w->metaObject()->className();
  const std::pair<QPushButton*, const char*> captions[] = {
      {f.Button1, "Tx ON"},   {f.Button2, "Test On"}, {f.Button3, "CW I/D"},      {f.Button4, "AFC Off"},
      {f.Button5, "Print Off"}, {f.Button6, "AutoSync Off"}, {f.Button7, "CQ"}, {f.Button8, "QRZ"},
      {f.Button9, "Tune Up"}, {f.Button10, "Macro1"}, {f.Button11, "Macro2"}, {f.Button12, "1.TXT"},
      {f.Button13, "2.TXT"},  {f.Button14, "3.TXT"},  {f.BitBtn1, "OK"},           {f.BitBtn2, "Cancel"},
  };
  for (const auto& [b, c] : captions) EXPECT_EQ(b->text().toStdString(), c);
  EXPECT_EQ(f.windowTitle().toStdString(), "Kemro 2000 by QQ0QQ V2.6");
  EXPECT_EQ(f.Label8->text().toStdString(), "AFC On");
  EXPECT_EQ(f.Label11->text().toStdString(), "AutoSync On");
  EXPECT_EQ(f.RadioGroup3->title().toStdString(), "Speed");
  EXPECT_TRUE(f.Panel1->isHidden());
  EXPECT_FALSE(f.Panel1->isEnabled());
  EXPECT_TRUE(f.Panel2->isHidden());
  EXPECT_EQ(f.TrackBar1->minimum(), 1);
  EXPECT_EQ(f.TrackBar1->maximum(), 5);
  EXPECT_EQ(f.TrackBar1->value(), 2);
  EXPECT_EQ(f.font().pointSize(), 8);
  EXPECT_EQ(Ui.RadioGroup3->ItemIndex(), 1);
  EXPECT_EQ(Ui.RadioGroup1->ItemIndex(), 4);
  EXPECT_EQ(Ui.RadioGroup2->ItemIndex(), 0);
  EXPECT_EQ(f.Timer1.Interval(), 2u);
  EXPECT_EQ(f.Timer2.Interval(), 10u);
  EXPECT_EQ(f.Timer3.Interval(), 2u);
  EXPECT_TRUE(f.Timer1.Enabled() && f.Timer3.Enabled());
  EXPECT_FALSE(f.Timer2.Enabled());
  const QList<QAction*> menu = f.menuBar()->actions();
  ASSERT_EQ(menu.size(), 8);  // the described four, then Station, View, Options and Macros
  EXPECT_EQ(menu[0]->text().toStdString(), "&File");
  EXPECT_EQ(f.Exit1->text().toStdString(), "E&xit");
  EXPECT_EQ(menu[1]->text().toStdString(), "&Set Up");
  EXPECT_EQ(menu[2]->text().toStdString(), "&Help");
  EXPECT_EQ(menu[3]->text().toStdString(), "&About");
  EXPECT_EQ(menu[4]->text().toStdString(), "S&tation");  // added after the described items
  EXPECT_EQ(menu[5]->text().toStdString(), "&View");
  EXPECT_EQ(menu[6]->text().toStdString(), "&Options");
  EXPECT_EQ(menu[7]->text().toStdString(), "&Macros");
}

TEST_F(Window, StartUpWithoutConfigurationFile) {
  Open(false);
  form->show();
  ASSERT_TRUE(RunUntil([&] { return station.Record().CaptureRunning; }, 5000));
  QApplication::setActiveWindow(form.get());
  RunUntil([] { return false; }, 50);
  ASSERT_EQ(alerts.size(), 1u);  // once, on the first activation only
  EXPECT_EQ(alerts[0].first, "QQ0QQ Kemro2000 Program");
  EXPECT_EQ(alerts[0].second, "No Configuration File !\nRun Set Up if you want to Transmit");
  EXPECT_STREQ(station.Record().MyCall, "");
  EXPECT_STREQ(station.Record().PttPort, "NONE");
  EXPECT_FALSE(station.Record().ComOpen);
  EXPECT_EQ(station.Record().CentreFreq, 1000u);
  EXPECT_EQ(audio.InputsOpened, 1u);
  form->Button7->click();  // CQ without a configuration inserts nothing
  EXPECT_EQ(Text(form->Memo4), "");
}

TEST_F(Window, StartUpWithConfigurationFile) {
  WriteConfig("G4ABC NONE ON");
  Open();
  EXPECT_TRUE(alerts.empty());
  EXPECT_STREQ(station.Record().MyCall, "G4ABC");
  EXPECT_STREQ(station.Record().PttDelay, "ON");
  EXPECT_FALSE(station.Record().ComOpen);
  form->Button7->click();
  EXPECT_EQ(Text(form->Memo4), "  CQ CQ CQ CQ CQ DE  G4ABC G4ABC G4ABC G4ABC  AR PSE KKKKK");
}

TEST_F(Window, TogglesByClicking) {
  Open();
  TForm1& f = *form;
  struct Step {
    QPushButton* b;
    const char* caption;
    bool (*flag)();
    bool value;
  };
  const Step steps[] = {
      {f.Button2, "Test Off", [] { return bool(TheStation().Record().TestOn); }, true},
      {f.Button2, "Test On", [] { return bool(TheStation().Record().TestOn); }, false},
      {f.Button4, "AFC On", [] { return bool(TheStation().Main.AfcOn); }, false},
      {f.Button4, "AFC Off", [] { return bool(TheStation().Main.AfcOn); }, true},
      {f.Button5, "Print On", [] { return bool(TheStation().Main.PrintOn); }, false},
      {f.Button5, "Print Off", [] { return bool(TheStation().Main.PrintOn); }, true},
      {f.Button6, "AutoSync On", [] { return bool(TheStation().Main.AutoSyncOn); }, false},
      {f.Button6, "AutoSync Off", [] { return bool(TheStation().Main.AutoSyncOn); }, true},
  };
  for (const Step& s : steps) {
    s.b->click();
    EXPECT_EQ(s.b->text().toStdString(), s.caption);
    EXPECT_EQ(s.flag(), s.value) << s.caption;
  }
  f.Button4->click();
  EXPECT_TRUE(f.Label8->isHidden());
  f.Button4->click();
  EXPECT_FALSE(f.Label8->isHidden());
  f.Button1->click();  // Tune Up works only while transmitting
  f.Button9->click();
  EXPECT_EQ(f.Button9->text().toStdString(), "Tune Up Cancel");
  EXPECT_TRUE(station.Record().TuneOn);
  EXPECT_FALSE(f.Button3->isEnabled());
  f.Button9->click();
  EXPECT_FALSE(station.Record().TuneOn);
  EXPECT_TRUE(f.Button3->isEnabled());
}

TEST_F(Window, EnabledStatesInReceiveAndTransmit) {
  Open();
  TForm1& f = *form;
  QWidget* receiveOnly[] = {f.Button2, f.Button4, f.Button5, f.Button6, f.RadioGroup3};
  QWidget* transmitOnly[] = {f.Button3, f.Button9};
  for (int round = 0; round < 2; ++round) {
    for (QWidget* w : receiveOnly) EXPECT_TRUE(w->isEnabled());
    for (QWidget* w : transmitOnly) EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(f.SetUp1->isEnabled());
    EXPECT_TRUE(f.Timer1.Enabled() && f.Timer3.Enabled() && !f.Timer2.Enabled());
    f.Button1->click();
    EXPECT_EQ(f.Button1->text().toStdString(), "Tx OFF");
    for (QWidget* w : receiveOnly) EXPECT_FALSE(w->isEnabled());
    for (QWidget* w : transmitOnly) EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(f.SetUp1->isEnabled());
    EXPECT_TRUE(!f.Timer1.Enabled() && !f.Timer3.Enabled() && f.Timer2.Enabled());
    EXPECT_TRUE(f.Button1->isEnabled());
    f.Button1->click();
  }
}

TEST_F(Window, TypedTextIsSentAndLeftoversDiscarded) {
  Open();
  TForm1& f = *form;
  f.Memo4->setFocus();
  QTest::keyClicks(f.Memo4, "cq de");
  EXPECT_EQ(Text(f.Memo4), "CQ DE");  // typed keys go in upper case
  f.Button1->click();
  ASSERT_TRUE(RunUntil([&] { return Text(f.Memo5) == "CQ DE"; }, 20000)) << Text(f.Memo5);
  EXPECT_EQ(Text(f.Memo4), "");
  f.Button1->click();
  f.Memo4->setFocus();
  QTest::keyClicks(f.Memo4, "LEFT");
  f.Button1->click();
  f.Button1->click();  // two quick clicks: back in receive, nothing sent
  EXPECT_EQ(f.Button1->text().toStdString(), "Tx ON");
  EXPECT_EQ(Text(f.Memo4), "");
  EXPECT_EQ(Text(f.Memo5), "CQ DE");
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_TRUE(f.Timer1.Enabled() && f.Timer3.Enabled());
  const unsigned before = station.Record().BlocksIn;
  ASSERT_TRUE(RunUntil([&] { return station.Record().BlocksIn > before + 2; }, 5000));  // capture runs
}

TEST_F(Window, SpeedSelector) {
  Open();
  auto buttons = form->RadioGroup3->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->text().toStdString(), "1 Kemro/sec");
  EXPECT_EQ(buttons[2]->text().toStdString(), "4 Kemro/sec");
  buttons[2]->click();
  EXPECT_EQ(station.Speed().SymbolLen, 2048u);
  buttons[0]->click();
  EXPECT_EQ(station.Speed().SymbolLen, 8192u);
  EXPECT_EQ(station.Record().CentreFreq, 1000u);
}

TEST_F(Window, FrequencyPointerAndReadout) {
  Open();
  TForm1& f = *form;
  f.show();
  QTest::mouseMove(f.Image1, QPoint(0, 10));
  EXPECT_EQ(f.Label7->text().toStdString(), "802");
  EXPECT_FALSE(f.Panel2->isHidden());
  QTest::mouseMove(f.Image1, QPoint(319, 10));
  EXPECT_EQ(f.Label7->text().toStdString(), "1112");
  QTest::mouseRelease(f.Image1, Qt::RightButton, {}, QPoint(319, 10));
  EXPECT_EQ(station.Record().CentreFreq, 1112u);
  QTest::mouseMove(f.centralWidget(), QPoint(420, 30));  // the window's own surface
  EXPECT_TRUE(f.Panel2->isHidden());
}

TEST_F(Window, PaneWidening) {
  Open();
  TForm1& f = *form;
  f.show();
  Ui.Memo1->Insert("HELLO");
  Ui.Memo1->Select(1, 0);
  QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.Memo1->geometry(), QRect(0, 136, 406, 97));
  EXPECT_EQ(f.Memo2->geometry(), QRect(407, 136, 58, 97));
  EXPECT_EQ(Text(f.Memo1), "HELLO");
  EXPECT_EQ(Ui.Memo1->SelStart(), 5);
  EXPECT_EQ(Ui.SystemClipboard->Text(), "HELLO");
  QTest::mouseClick(f.Memo2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.Memo1->geometry(), QRect(0, 136, 58, 97));
  EXPECT_EQ(f.Memo2->geometry(), QRect(59, 136, 406, 97));
  EXPECT_EQ(Text(f.Memo2), "HELLO");  // an empty pane gets the clipboard's text
}

TEST_F(Window, AboutBox) {
  WriteConfig("G4ABC NONE NONE");
  Open();
  form->About1->trigger();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "Information");
  EXPECT_EQ(alerts[0].second.substr(0, 40), "Kemro2.6  A 9 Tone Transmission Program\n");
  EXPECT_NE(alerts[0].second.find("GNU GPL version 3 or later"), std::string::npos) << alerts[0].second;
}

// The receiver fed from its own test waveforms (around 900 Hz) reads the
// test message into Memo1 inside the running window, tuned there on the
// waterfall and paced by silent capture blocks.
// Paint events of the three displays.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    paints += e->type() == QEvent::Paint;
    return false;
  }
};

// With no audio arriving the 2 ms receiver tick repaints nothing; a run
// repaints the displays it drew on.
TEST_F(Window, DisplaysRepaintOnlyWhenTheReceiverDrew) {
  Open();
  form->show();
  PaintCounter counter;
  for (CanvasView* v : {form->Image1, form->Image2, form->Image3}) v->installEventFilter(&counter);
  PauseAudio();
  RunUntil([] { return false; }, 200);  // the first showing settles
  counter.paints = 0;
  const unsigned runs = station.Main.Runs;
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(station.Main.Runs, runs);
  EXPECT_EQ(counter.paints, 0);
  ResumeAudio();
  ASSERT_TRUE(RunUntil([&] { return station.Main.Runs > runs + 2 && counter.paints >= 3; }, 10000));  // speed 2
}

// With no audio arriving the receive timers sleep instead of waking the
// process every 2 ms; the capture notification wakes them. A display drawn on
// outside a receiver run (a speed change clears two) repaints at once.
TEST_F(Window, IdleReceiveTimersSleepAndWakeOnAudio) {
  Open();
  TForm1& f = *form;
  f.show();
  int ticks = 0;
  for (QtTimer* t : {&f.Timer1, &f.Timer3}) {
    t->OnTimer = [&ticks, tick = t->OnTimer] {
      ++ticks;
      tick();
    };
  }
  PauseAudio();
  RunUntil([] { return false; }, 100);  // the last blocks are taken in
  ticks = 0;
  RunUntil([] { return false; }, 300);
  EXPECT_LE(ticks, 2);  // 300 while polling
  EXPECT_TRUE(f.Timer1.Enabled() && f.Timer3.Enabled());

  PaintCounter counter;
  for (CanvasView* v : {f.Image2, f.Image3}) v->installEventFilter(&counter);
  f.RadioGroup3->findChildren<QRadioButton*>()[2]->click();
  EXPECT_TRUE(RunUntil([&] { return counter.paints >= 2; }, 1000));

  const unsigned runs = station.Main.Runs;
  ResumeAudio();
  ASSERT_TRUE(RunUntil([&] { return station.Main.Runs > runs + 4; }, 10000));  // speed 4
}

TEST_F(Window, TestModeDecodesIntoTheMainPane) {
  Open();
  form->show();
  QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(101, 10));
  ASSERT_EQ(station.Record().CentreFreq, 900u);
  form->Button2->click();
  ASSERT_TRUE(RunUntil([&] { return Text(form->Memo1).find("KEMRO CHARACTER SET") != std::string::npos; }, 60000))
      << Text(form->Memo1);
  EXPECT_NE(Text(form->Memo1).find("THIS TEST MESSAGE WILL PRINT OUT THE WHOLE KEMRO CHARACTER SET"), std::string::npos)
      << Text(form->Memo1);
}
}  // namespace

namespace {
class WindowStation : public Window {
 protected:
  RecordingLines lines;
};

TEST_F(WindowStation, SetUpPanelThroughTheWindow) {
  WriteConfig("G4ABC NONE NONE");
  Open();
  TForm1& f = *form;
  f.show();
  f.SetUp1->trigger();
  EXPECT_FALSE(f.Panel1->isHidden());
  EXPECT_TRUE(f.Panel1->isEnabled());
  EXPECT_EQ(Text(f.Memo3), "G4ABC");
  Ui.Memo3->Clear();
  QTest::keyClicks(f.Memo3, "m0xyz");
  EXPECT_EQ(Text(f.Memo3), "M0XYZ");  // typed keys go in upper case
  f.RadioGroup1->findChildren<QRadioButton*>()[1]->click();  // COM2
  f.RadioGroup2->findChildren<QRadioButton*>()[1]->click();  // ON
  f.BitBtn1->click();
  EXPECT_TRUE(f.Panel1->isHidden());
  std::ifstream in("QUORIVEN.INI", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "M0XYZ COM2 ON");
  EXPECT_STREQ(station.Record().MyCall, "M0XYZ");
  EXPECT_STREQ(station.Record().PttDelay, "ON");
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"open COM2", "down"}));
  EXPECT_EQ(Ui.ActiveControl, Ui.Memo4);
  // Escape is the panel's Cancel.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.SetUp1->trigger();
  QTest::keyClick(f.Memo3, Qt::Key_Escape);
  EXPECT_TRUE(f.Panel1->isHidden());
  // Enter on a radio group is the panel's OK.
  f.SetUp1->trigger();
  auto* none = f.RadioGroup1->findChildren<QRadioButton*>()[4];
  none->click();
  none->setFocus();
  QTest::keyClick(none, Qt::Key_Return);
  EXPECT_TRUE(f.Panel1->isHidden());
  std::ifstream again("QUORIVEN.INI", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "M0XYZ NONE ON");
}

TEST_F(WindowStation, ClosingWhileTransmittingReleasesTheTransmitter) {
  WriteConfig("G4ABC COM1 NONE");
  Open();
  form->Button1->click();
  ASSERT_TRUE(station.Record().Transmitting);
  EXPECT_NE(PlaybackBuffer(0), nullptr);
  EXPECT_EQ(lines.Events.back(), "up");
  form->close();
  EXPECT_FALSE(station.Record().Transmitting);
  EXPECT_EQ(PlaybackBuffer(0), nullptr);
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"open COM1", "down", "up", "down", "close"}));
  EXPECT_FALSE(station.Record().ComOpen);
}

// The sound card gone in the middle of a transmission: the window's refill
// tick ends it (Tx ON again, PTT dropped), says so once, and receives again
// by itself once the input is back.
TEST_F(WindowStation, AVanishedOutputEndsTheTransmissionAndReceivingComesBack) {
  WriteConfig("G4ABC COM1 NONE");
  Open();
  TForm1& f = *form;
  f.Button1->click();
  ASSERT_TRUE(station.Record().Transmitting);
  audio.LoseDevices();
  audio.FailInput = true;  // the input went with it
  ASSERT_TRUE(RunUntil([&] { return !station.Record().Transmitting; }, 2000));
  EXPECT_EQ(f.Button1->text().toStdString(), "Tx ON");
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"open COM1", "down", "up", "down"}));
  EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                        {AudioAlertTitle, "Audio output device virtual output stopped; the transmission has ended"}}));
  audio.FailInput = false;
  const unsigned before = station.Record().BlocksIn;
  EXPECT_TRUE(RunUntil([&] { return station.Record().BlocksIn > before + 2; }, 5000));
  EXPECT_EQ(alerts.size(), 1u);
}
}  // namespace

// SIGTERM ends the real program cleanly, even while a warning waits for OK
// (on a machine without a sound card one does).
TEST(Program, TerminationSignalEndsItCleanly) {
  char tmpl[] = "/tmp/kemro-app-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/QUORIVEN.INI") << "G4ABC NONE NONE";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    chdir(dir.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(KEMRO_APP_PATH, KEMRO_APP_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  sleep(3);
  kill(pid, SIGTERM);
  int status = -1;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "still running 10 s after SIGTERM";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {
// The real program in `dir` with `args`, its standard error to a file.
pid_t StartProgram(const std::string& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    chdir(dir.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    freopen((dir + "/stderr-" + std::to_string(getpid())).c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(KEMRO_APP_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KEMRO_APP_PATH, argv.data());
    _exit(127);
  }
  return pid;
}

// Its exit status within `ms`, else -1 (and it is killed).
int ExitStatus(pid_t pid, int ms) {
  int status = 0;
  for (int i = 0; i < ms / 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

// One program on a station at a time: a second window on the same station
// is refused, naming the directory and the holder, and exits 1; once the
// first has gone (killed: the kernel lifts its lock) the station is free.
TEST(Program, ASecondWindowOnTheSameStationIsRefused) {
  char tmpl[] = "/tmp/kemro-app-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/QUORIVEN.INI") << "G4ABC NONE NONE";
  const pid_t first = StartProgram(dir, {});
  for (int i = 0; i < 100 && ReadWhole(dir + "/kemro.lock").empty(); ++i) usleep(50000);
  const pid_t second = StartProgram(dir, {});
  // Its box waits for OK: SIGTERM ends it there too.
  usleep(1500000);
  kill(second, SIGTERM);
  EXPECT_EQ(ExitStatus(second, 5000), 128 + SIGTERM);
  const std::string said = ReadWhole(dir + "/stderr-" + std::to_string(second));
  EXPECT_NE(said.find(dir + " is in use by kemro (process " + std::to_string(first) + ")"), std::string::npos) << said;
  kill(first, SIGKILL);
  ExitStatus(first, 5000);
  const pid_t third = StartProgram(dir, {});
  usleep(1500000);
  kill(third, SIGTERM);
  EXPECT_EQ(ExitStatus(third, 5000), 128 + SIGTERM);
  EXPECT_EQ(ReadWhole(dir + "/stderr-" + std::to_string(third)).find("in use"), std::string::npos);
  std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {
TEST_F(Window, TabOrder) {
  Open();
  TForm1& f = *form;
  auto radio = [](QGroupBox* g, int i) { return static_cast<QWidget*>(g->findChildren<QRadioButton*>()[i]); };
  const std::vector<QWidget*> expected = {
      f.Memo1,   f.Memo2,   f.BitBtn1, f.BitBtn2, f.Memo3,  radio(f.RadioGroup1, 0), radio(f.RadioGroup1, 1),
      radio(f.RadioGroup1, 2), radio(f.RadioGroup1, 3), radio(f.RadioGroup1, 4), radio(f.RadioGroup2, 0),
      radio(f.RadioGroup2, 1), f.Memo4, f.Button1, f.Button3, f.Button2, f.Button4, f.Button5, f.TrackBar1,
      f.Button6, radio(f.RadioGroup3, 0), radio(f.RadioGroup3, 1), radio(f.RadioGroup3, 2), f.Button7, f.Button8,
      f.Button9, f.Memo5, f.Memo6, f.Button10, f.Button11, f.Button12, f.Button13, f.Button14};
  std::vector<QWidget*> chain;
  QWidget* w = f.Memo1;
  do {
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) chain.push_back(w);
    w = w->nextInFocusChain();
  } while (w != f.Memo1 && chain.size() < 100);
  EXPECT_EQ(chain, expected);
}

TEST_F(Window, OnlyTheLeftButtonActsOnSyncDisplayAndPanes) {
  Open();
  TForm1& f = *form;
  f.show();
  const unsigned sync = station.Main.SyncOffset;
  QTest::mouseRelease(f.Image2, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(station.Main.SyncOffset, sync);
  QTest::mouseClick(f.Memo1->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.Memo1->width(), 232);
  QTest::mouseRelease(f.Image2, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_NE(station.Main.SyncOffset, sync);
}

TEST_F(Window, ReselectingTheSpeedChangesNothing) {
  Open();
  station.Main.SyncOffset = 7;
  form->RadioGroup3->findChildren<QRadioButton*>()[1]->click();  // already selected
  EXPECT_EQ(station.Main.SyncOffset, 7u);
}

TEST_F(Window, EscapeCancelsSetUpWhereverTheFocusIs) {
  Open();
  TForm1& f = *form;
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.SetUp1->trigger();
  f.Button7->setFocus();
  QTest::keyClick(f.Button7, Qt::Key_Escape);
  EXPECT_TRUE(f.Panel1->isHidden());
}

// What 8 bits cannot hold is echoed as the replacement character and never
// sent: a typed euro sign must not go on the air as "?".
TEST_F(Window, CharactersBeyondEightBitsAreNotSentAsQuestionMarks) {
  Open();
  TForm1& f = *form;
  f.Memo4->insertPlainText(QString::fromUtf8("E\u20ac"));
  f.Button1->click();
  ASSERT_TRUE(RunUntil([&] { return f.Memo5->toPlainText().size() == 2; }, 20000));
  EXPECT_EQ(f.Memo5->toPlainText(), QString::fromUtf8("E\ufffd"));
  EXPECT_EQ(station.Tx.QueueCount, 0u);  // "E" has gone on; nothing queued for the euro sign
  EXPECT_EQ(FromQt(QString::fromUtf8("?\u20ac")), std::string("?\x1a"));
}
}  // namespace

// The Station menu item, its dialog and the status label.
namespace {
class WindowDevices : public WindowStation {
 protected:
  // Opens the dialog through the menu item; `use` works it before OK (true) or Cancel.
  void RunStationDialog(const std::function<bool(StationDialog&)>& use) {
    form->Station->RunDialog = use;
    form->Station->Station1->trigger();
  }
  std::string Status() { return form->Station->Status->text().toStdString(); }
};

TEST_F(WindowDevices, DialogShowsTheChoicesAndOkAppliesAndRemembersThem) {
  WriteConfig("G4ABC COM1 NONE");
  std::ofstream("kemro.conf") << "audio.output = kemro_radio_b\n";
  audio.DeviceNames = {"kemro_radio_a"};
  Open();
  RunUntil([] { return false; }, 150);
  EXPECT_EQ(Status(), "In: default  Out: kemro_radio_b  PTT: COM1");
  RunStationDialog([](StationDialog& d) {
    EXPECT_EQ(d.InputBox->currentText().toStdString(), "System default");
    EXPECT_EQ(d.InputBox->count(), 2);  // the default and radio A
    EXPECT_EQ(d.OutputBox->currentText().toStdString(), "kemro_radio_b (absent)");
    EXPECT_EQ(d.MethodBox->currentIndex(), 0);  // the Set Up panel's port
    EXPECT_GT(d.ModelBox->count(), 100);        // hamlib's own list
    d.InputBox->setCurrentIndex(1);
    d.MethodBox->setCurrentIndex(2);
    d.SerialBox->setCurrentText("/dev/ttyUSB0");
    d.LinesBox->setCurrentIndex(1);  // RTS
    return false;                    // Cancel: nothing changes
  });
  EXPECT_EQ(Status(), "In: default  Out: kemro_radio_b  PTT: COM1");
  lines.Events.clear();
  RunStationDialog([](StationDialog& d) {
    d.InputBox->setCurrentIndex(1);
    d.MethodBox->setCurrentIndex(2);
    d.SerialBox->setCurrentText("/dev/ttyUSB0");
    d.LinesBox->setCurrentIndex(1);
    return true;
  });
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"close", "open /dev/ttyUSB0", "down rts"}));
  EXPECT_EQ(Status(), "In: kemro_radio_a  Out: kemro_radio_b  PTT: serial /dev/ttyUSB0 rts");
  EXPECT_EQ(audio.LastName, "kemro_radio_a");  // capture reopened on it
  std::ifstream conf("kemro.conf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(conf), {}),
            "audio.output = kemro_radio_b\naudio.input = kemro_radio_a\nptt = serial:/dev/ttyUSB0:rts\n");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(WindowDevices, StationIsDisabledWhileTransmitting) {
  WriteConfig("G4ABC COM1 NONE");
  Open();
  form->Button1->click();
  RunUntil([] { return false; }, 150);
  EXPECT_FALSE(form->Station->Station1->isEnabled());
  bool opened = false;
  RunStationDialog([&](StationDialog&) { return opened = true; });
  EXPECT_FALSE(opened);
  form->Button1->click();
  RunUntil([] { return false; }, 150);
  EXPECT_TRUE(form->Station->Station1->isEnabled());
}

// "Test PTT" keys the method shown for a second and says so; Cancel in the
// middle of a test releases at once.
TEST_F(WindowDevices, TestPttKeysForOneSecondAndReports) {
  WriteConfig("G4ABC COM1 NONE");
  Open();
  lines.Events.clear();
  RunStationDialog([&](StationDialog& d) {
    d.MethodBox->setCurrentIndex(2);
    d.SerialBox->setCurrentText("/dev/ttyUSB3");
    d.LinesBox->setCurrentIndex(0);  // DTR
    QElapsedTimer clock;
    clock.start();
    d.TestButton->click();
    EXPECT_FALSE(d.OkButton->isEnabled());
    EXPECT_EQ(lines.Events.back(), "up dtr");
    RunUntil([&] { return d.OkButton->isEnabled(); }, 3000);
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(d.TestResult->text().toStdString(), "PTT serial /dev/ttyUSB3 dtr: keyed for 1 s and released");
    d.TestButton->click();
    d.reject();  // in the middle of the second
    EXPECT_EQ(lines.Events.back(), "down");  // COM1 opened again, lines dropped
    return false;
  });
  EXPECT_EQ(lines.Events, (std::vector<std::string>{"close", "open /dev/ttyUSB3", "down dtr", "up dtr", "down dtr",
                                                    "close", "open COM1", "down", "close", "open /dev/ttyUSB3",
                                                    "down dtr", "up dtr", "down dtr", "close", "open COM1", "down"}));
  EXPECT_TRUE(station.Record().ComOpen);
}

// Every way a transmission or the program ends releases the transmitter,
// whichever method keys it; a recorded line is also released before each close.
TEST_F(WindowDevices, EveryEndReleasesEveryMethod) {
  UseHamlib();
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  // The recorded line's keying: its last move, 1 up, 0 down.
  auto recorded = [this] {
    int keyed = 0;
    for (const std::string& e : lines.Events) {
      if (e == "close") {
        EXPECT_EQ(keyed, 0) << "closed while keyed";
      }
      if (e.rfind("up", 0) == 0) keyed = 1;
      if (e.rfind("down", 0) == 0) keyed = 0;
    }
    return keyed;
  };
  struct Method {
    const char* name;
    std::string station, conf;  // "QUORIVEN.INI" and "kemro.conf"
    std::function<int()> keyed;
  };
  const Method methods[] = {
      {"Set Up port", "G4ABC COM1 NONE", "", recorded},
      {"serial device", "G4ABC NONE NONE", "ptt = serial:/dev/ttyUSB0:rts\n", recorded},
      {"rigctld", "G4ABC NONE NONE", "ptt = " + rig.Method() + "\n", [&] { return rig.Ptt(); }},
  };
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"Tx OFF", [this] { form->Button1->click(); }},
      {"close", [this] { form->close(); }},
      {"File/Exit", [this] { form->Exit1->trigger(); }},
      {"SIGTERM", [] { raise(SIGTERM); }},
      {"SIGINT", [] { raise(SIGINT); }},
      {"SIGHUP", [] { raise(SIGHUP); }},
      {"SIGQUIT", [] { raise(SIGQUIT); }},
  };
  for (const Method& m : methods) {
    for (const auto& [path, end] : ends) {
      SCOPED_TRACE(std::string(m.name) + ", " + path);
      WriteConfig(m.station);
      std::ofstream("kemro.conf") << m.conf;
      lines.Events.clear();
      Open();
      CatchStopSignals();
      CloseOnStopSignals(*form);
      form->Button1->click();
      ASSERT_TRUE(RunUntil([&] { return m.keyed() == 1; }, 3000));
      end();
      EXPECT_TRUE(RunUntil([&] { return !station.Record().Transmitting; }, 3000));
      EXPECT_TRUE(RunUntil([&] { return m.keyed() == 0; }, 3000));
      form.reset();
    }
  }
  EXPECT_TRUE(alerts.empty());
}

// The window closed while a rigctld keys the radio: released before the
// program goes, and the dial frequency was on show meanwhile.
// rigctld killed while transmitting: the audio has stopped (the output is
// closed) and the window is back in receive before the warning shows; the
// status bar says so whole, in red. Tx ON while the daemon is away warns and
// plays nothing. A daemon that is back is reconnected by itself, and keys.
TEST_F(WindowDevices, ARigDaemonLostWhileTransmittingThenBack) {
  UseHamlib();
  auto rig = std::make_unique<Rigctld>();
  const int port = rig->Port();
  WriteConfig("G4ABC NONE NONE");
  std::ofstream("kemro.conf") << "ptt = " << rig->Method() << "\n";
  Open();
  ASSERT_TRUE(RunUntil([&] { return Status().find(" MHz") != std::string::npos; }, 3000)) << Status();
  struct Seen {
    bool transmitting, playing;
  };
  std::vector<Seen> atWarning;
  const AlertFunction recorder = SetAlertFunction([&](const std::string& t, const std::string& x) {
    atWarning.push_back({station.Record().Transmitting, PlaybackBuffer(0) != nullptr});
    alerts.push_back({t, x});
  });
  unsigned played = 0;
  audio.PlaybackSink = [&](const int16_t*, unsigned n) { played += n; };
  form->Button1->click();
  ASSERT_TRUE(rig->PttBecomes(1));
  ASSERT_TRUE(RunUntil([&] { return played > 0; }, 2000));
  rig.reset();  // killed
  ASSERT_TRUE(RunUntil([&] { return !alerts.empty(); }, 6000));
  EXPECT_FALSE(atWarning[0].transmitting);
  EXPECT_FALSE(atWarning[0].playing);
  EXPECT_EQ(form->Button1->text(), "Tx ON");
  const QLabel* state = form->findChild<QLabel*>("PttState");
  ASSERT_NE(state, nullptr);
  // The release cannot reach the rig: after its 5 s the second warning, and red.
  ASSERT_TRUE(RunUntil([&] { return alerts.size() >= 2; }, 8000));
  EXPECT_NE(alerts[1].second.find("the transmitter may still be keyed"), std::string::npos) << alerts[1].second;
  RunUntil([] { return false; }, 1000);
  EXPECT_EQ(alerts.size(), 2u);  // each said once
  EXPECT_EQ(state->text().toStdString(), "PTT release unconfirmed");
  EXPECT_NE(state->styleSheet().indexOf("208"), -1);

  alerts.clear();
  played = 0;
  form->Button1->click();  // Tx ON: the rig is opened again first, and cannot be
  EXPECT_TRUE(RunUntil([&] { return !alerts.empty() && !station.Record().Transmitting; }, 6000));
  EXPECT_EQ(played, 0u);
  EXPECT_EQ(form->Button1->text(), "Tx ON");

  Rigctld back("RIG", "", port);
  ASSERT_TRUE(back.Answers());
  EXPECT_TRUE(RunUntil([&] { return Status().find(" MHz") != std::string::npos && state->isHidden(); }, 12000))
      << Status() << " " << state->text().toStdString();
  alerts.clear();
  form->Button1->click();
  EXPECT_TRUE(back.PttBecomes(1));
  EXPECT_TRUE(RunUntil([&] { return played > 0; }, 2000));
  form->Button1->click();
  EXPECT_TRUE(back.PttBecomes(0));
  EXPECT_TRUE(alerts.empty());
  SetAlertFunction(recorder);
}

TEST_F(WindowDevices, ClosingReleasesARigAndTheDialIsShown) {
  UseHamlib();
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  WriteConfig("G4ABC NONE NONE");
  std::ofstream("kemro.conf") << "ptt = " << rig.Method() << "\n";
  Open();
  EXPECT_TRUE(RunUntil([&] { return Status().find(" MHz") != std::string::npos; }, 3000)) << Status();
  form->Button1->click();
  EXPECT_TRUE(rig.PttBecomes(1));
  form->close();
  EXPECT_EQ(rig.Ptt(), 0);
  EXPECT_TRUE(alerts.empty());
}

// The child of the test below: the window keyed through the rigctld on the
// port it is given, until a stop signal closes it; then it ends as the program
// does, with 128 + the signal. Skipped unless run as that child.
TEST_F(Window, KeyedThroughARigDaemonUntilStopped) {
  const char* port = std::getenv("KEMRO_KEYED_CHILD_PORT");
  if (!port) GTEST_SKIP() << "the child of Program.KilledWhileKeyedThroughARigDaemon";
  UseHamlib();
  WriteConfig("G4ABC NONE NONE");
  std::ofstream("kemro.conf") << "ptt = rigctld:127.0.0.1:" << port << "\n";
  Open();
  CatchStopSignals();
  CloseOnStopSignals(*form);
  form->Button1->click();
  QApplication::exec();
  form.reset();
  std::fflush(nullptr);
  std::_Exit(CaughtStopSignal() ? 128 + CaughtStopSignal() : 0);
}

// The window ended by a signal while keyed through rigctld: released within
// 1 s of the signal, by the window itself for SIGHUP (which then exits 129)
// and by its PTT guardian for SIGKILL, which leaves the window no say.
TEST(Program, KilledWhileKeyedThroughARigDaemon) {
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  const struct {
    int signal;
    int exited;  // its exit status, or -1: killed by the signal
  } cases[] = {{SIGHUP, 128 + SIGHUP}, {SIGKILL, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("KEMRO_KEYED_CHILD_PORT", std::to_string(rig.Port()).c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      freopen("/dev/null", "w", stdout);
      execl("/proc/self/exe", "kemro_gui_tests", "--gtest_filter=Window.KeyedThroughARigDaemonUntilStopped",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    bool keyed = false;
    for (int i = 0; i < 300 && !keyed && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
      keyed = rig.Ptt() == 1;
      if (!keyed) usleep(50000);
    }
    // The child's working directory (the window fixture's own), to remove after.
    char cwd[4096] = {};
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    const std::string dir = n > 0 ? std::string(cwd, n) : std::string();
    EXPECT_TRUE(keyed) << "the window never keyed the rig";
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, c.signal);
    bool released = false;
    while (!released && std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(1000))
      released = rig.Ptt() == 0;
    EXPECT_TRUE(released) << "the rig still read keyed 1 s after the signal";
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running 5 s after the signal";
    } else if (c.exited >= 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exited) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_EQ(rig.Ptt(), 0);  // and stays released
    if (dir.rfind("/tmp/kemro-gui-", 0) == 0) std::system(("rm -rf '" + dir + "'").c_str());
  }
}
}  // namespace

namespace {
// The deep receiver's pane: off by default, the window at its described
// size. The Options menu's switch (its last item) shows it under the described
// layout (nothing described moves; the window grows by the pane), remembers
// it in the extended settings for the next start, and the pane copies what
// the station captures, a status bar label the signal's SNR and offset.
TEST_F(Window, DeepReceiverPane) {
  Open();
  const QSize described = form->size();
  const QRect memo4 = form->Memo4->geometry(), tune = form->Button9->geometry();
  EXPECT_TRUE(form->DeepMemo->isHidden());
  EXPECT_FALSE(form->DeepReceiver1->isChecked());
  const QList<QAction*> file = form->menuBar()->actions()[0]->menu()->actions();
  EXPECT_EQ(file, QList<QAction*>{form->Exit1});  // File holds Exit only, as described
  EXPECT_EQ(form->Operating->Options->actions().back(), form->DeepReceiver1);
  std::ifstream absent("kemro.conf");
  EXPECT_FALSE(absent.good());  // nothing written while nothing was changed

  form->DeepReceiver1->trigger();
  EXPECT_FALSE(form->DeepMemo->isHidden());
  EXPECT_FALSE(form->DeepCaption->isHidden());
  EXPECT_EQ(form->DeepCaption->text(), "Deep Receiver");
  EXPECT_EQ(form->size(), described + QSize(0, TForm1::DeepPaneHeight));
  EXPECT_EQ(form->Memo4->geometry(), memo4);
  EXPECT_EQ(form->Button9->geometry(), tune);
  EXPECT_GE(form->DeepCaption->geometry().top(), tune.bottom());
  std::string conf;
  std::getline(std::ifstream("kemro.conf"), conf);
  EXPECT_EQ(conf, "deep-receiver = on");

  // Idle, "CQ CQ DE G4ABC", idle: the symbols the transmitter renders at the centre.
  std::vector<int> rows(4, IdleSymbol);
  for (char c : std::string("CQ CQ DE G4ABC")) rows.push_back(static_cast<int>(std::find(MainAlphabet, MainAlphabet + PairCount, c) - MainAlphabet));
  rows.insert(rows.end(), 4, IdleSymbol);
  std::vector<int16_t> signal;
  for (int row : rows) {
    station.Tx.BuildWave(station.Speed(), row);
    signal.insert(signal.end(), station.Tx.Waves[row], station.Tx.Waves[row] + station.Speed().SymbolLen);
  }
  size_t next = 0;
  audio.CaptureSource = [&](int16_t* s, unsigned n) {
    for (unsigned i = 0; i < n; ++i) s[i] = next < signal.size() ? static_cast<int16_t>(signal[next++] / 4) : 0;
  };
  ASSERT_TRUE(RunUntil([&] { return Text(form->DeepMemo).find("CQ CQ DE G4ABC") != std::string::npos; }, 20000))
      << Text(form->DeepMemo);
  EXPECT_TRUE(form->DeepStatus->text().startsWith("SNR ")) << form->DeepStatus->text().toStdString();
  // With the estimates in it too, every status bar label but the devices'
  // (elided, whole in its tooltip) shows its whole text.
  form->show();
  QApplication::processEvents();
  for (QLabel* l : form->statusBar()->findChildren<QLabel*>()) {
    if (l != form->Station->Status && l->isVisible()) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
  }
  audio.CaptureSource = nullptr;

  form.reset();
  Open();  // the next start remembers it
  EXPECT_FALSE(form->DeepMemo->isHidden());
  EXPECT_TRUE(form->DeepReceiver1->isChecked());
  EXPECT_EQ(form->size(), described + QSize(0, TForm1::DeepPaneHeight));
  form->DeepReceiver1->trigger();
  EXPECT_TRUE(form->DeepMemo->isHidden());
  EXPECT_EQ(form->size(), described);
  std::getline(std::ifstream("kemro.conf"), conf);
  EXPECT_EQ(conf, "deep-receiver = off");
}
}  // namespace
