// SPDX-License-Identifier: GPL-3.0-or-later
// The window from CQ to the log book: pasted text, the desktop clipboard
// while sending, and the operating aids of a contact.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QLabel>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QSlider>
#include <QTextCursor>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/playback.h"
#include "platform/hamlib_rig.h"
#include "platform/rigctld.h"
#include "station/dial.h"
#include "station/qso_log.h"
#include "rx/squelch.h"
#include "station/station.h"
#include "station/station_devices.h"
#include "window/station_dialog.h"
#include "station/tx_hold.h"
#include "window/operating_window.h"
#include "window/first_start.h"
#include "window/macros_dialog.h"
#include "window/qso_dialog.h"
#include "window/qso_window.h"
#include "window_fixture.h"

namespace {
class Qso : public Window {};

TEST_F(Qso, PastedTextGoesInUpperCasedWithLineEndsAsSpaces) {
  Open();
  TForm1& f = *form;
  const QString pasted = QString::fromUtf8("Rig: ic-7300\r\nAnt\n\u20ac");
  for (QPlainTextEdit* box : {f.Memo4, f.Memo6}) {
    QGuiApplication::clipboard()->setText(pasted);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), QString::fromUtf8("RIG: IC-7300 ANT \u20ac")) << box->objectName().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pasted);
  }
  // Typed Enter is no paste: the type-ahead keeps its line break, as described.
  f.Memo4->clear();
  QTest::keyClicks(f.Memo4, "a");
  QTest::keyClick(f.Memo4, Qt::Key_Return);
  EXPECT_EQ(f.Memo4->toPlainText(), "A\n");
}

TEST_F(Qso, SendingAndMacrosLeaveTheDesktopClipboardAlone) {
  WriteConfig("G4ABC NONE NONE");
  Open();
  TForm1& f = *form;
  QGuiApplication::clipboard()->setText("operator's own");
  f.Memo6->setPlainText("DL1XYZ");
  f.Button10->click();
  EXPECT_EQ(Text(f.Memo4), " DL1XYZ DE G4ABC");
  f.Button1->click();
  ASSERT_TRUE(RunUntil([&] { return Text(f.Memo5) == " DL1XYZ DE G4ABC"; }, 30000)) << Text(f.Memo5);
  f.Button1->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "operator's own");
}

TEST_F(Qso, TxHoldSwitchIsRememberedAndTheStatusBarShowsBothCentres) {
  std::ofstream("kemro.conf") << "tx-hold = on\n";
  Open();
  TForm1& f = *form;
  EXPECT_TRUE(f.Qso->TxHoldItem->isChecked());
  EXPECT_TRUE(TxHold());
  station.Main.MoveCentre(station.Main, station.Speed(), station.Record().CentreFreq + 3);  // as the AFC does
  f.Operating->Bar.Refresh();
  EXPECT_EQ(f.Operating->Bar.Centre->text().toStdString(), "Centre 1003 Hz TX 1000 Hz");
  f.Qso->TxHoldItem->trigger();
  EXPECT_FALSE(TxHold());
  std::ifstream conf("kemro.conf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(conf), {}), "tx-hold = off\n");
}
}  // namespace

namespace {
TEST(InputMeter, PeakInDbBelowFullScale) {
  const std::pair<unsigned, const char*> cases[] = {
      {32768, "IN 0 dBFS"}, {16384, "IN -6 dBFS"}, {3277, "IN -20 dBFS"}, {1, "IN -90 dBFS"}, {0, "IN -inf dBFS"}};
  for (auto [peak, text] : cases) EXPECT_EQ(InputLevelText(peak).toStdString(), text) << peak;
}

// The meter reads what the input delivers: a tone at half scale, then one
// that clips, which turns the label red; time on air counts while sending.
TEST_F(Qso, InputMeterAndTimeOnAir) {
  int16_t amplitude = 16384;
  audio.CaptureSource = [&](int16_t* s, unsigned n) {
    static unsigned t = 0;
    for (unsigned i = 0; i < n; ++i, ++t) s[i] = static_cast<int16_t>(amplitude * std::sin(t * 0.7853981633974483));
  };
  Open();
  TForm1& f = *form;
  QLabel* meter = f.Qso->InputLevel;
  EXPECT_EQ(meter->accessibleName().toStdString(), "Input level");
  ASSERT_TRUE(RunUntil([&] { return meter->text() == "IN -6 dBFS"; }, 5000)) << meter->text().toStdString();
  EXPECT_EQ(meter->styleSheet(), "");
  amplitude = 32767;
  ASSERT_TRUE(RunUntil([&] { return meter->text() == "IN 0 dBFS"; }, 5000)) << meter->text().toStdString();
  EXPECT_NE(meter->styleSheet(), "");
  EXPECT_TRUE(f.Qso->AirTime->isHidden());
  f.Button1->click();
  ASSERT_TRUE(RunUntil([&] { return f.Qso->AirTime->text() == "TX 00:01"; }, 5000)) << f.Qso->AirTime->text().toStdString();
  EXPECT_FALSE(f.Qso->AirTime->isHidden());
  f.Button1->click();
  f.Qso->Refresh();
  EXPECT_TRUE(f.Qso->AirTime->isHidden());
}
}  // namespace

namespace {
// The Station dialog's level slider: shown, chosen, applied and remembered.
TEST_F(Qso, TransmitLevelSliderInTheStationDialog) {
  std::ofstream("kemro.conf") << "tx-level = -12\n";
  Open();
  EXPECT_EQ(PlaybackLevel(), -12);
  StationDialog dialog(CurrentStationDevices(), form.get());
  EXPECT_EQ(dialog.LevelSlider->value(), -12);
  EXPECT_EQ(dialog.LevelLabel->text().toStdString(), "-12 dB");
  EXPECT_EQ(dialog.LevelSlider->accessibleName().toStdString(), "Transmit level");
  dialog.LevelSlider->setValue(-6);
  EXPECT_EQ(dialog.LevelLabel->text().toStdString(), "-6 dB");
  ApplyStationDevices(dialog.Choice());
  EXPECT_EQ(PlaybackLevel(), -6);
  std::ifstream conf("kemro.conf");
  const std::string text(std::istreambuf_iterator<char>(conf), {});
  EXPECT_NE(text.find("tx-level = -6\n"), std::string::npos) << text;
  SetPlaybackLevel(0);
}
}  // namespace

namespace {
// F1..F8 put their macros in at Memo4's caret with the variables filled; the
// dialog renames and rewrites them, remembered in kemro.conf.
TEST_F(Qso, MacroKeysAndTheMacrosDialog) {
  WriteConfig("G4ABC NONE NONE");
  std::ofstream("kemro.conf") << "macro.3 = {call} de {MYCALL} ur {RST} {NAME} {WHAT}\nmacro.3.name = Report\n";
  Open();
  TForm1& f = *form;
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_EQ(f.Qso->MacroItems[2]->text().toStdString(), "Report");
  EXPECT_EQ(f.Qso->MacroItems[2]->shortcut(), QKeySequence(Qt::Key_F3));
  f.Memo6->setPlainText("dl1xyz");
  CurrentQso.Name = "HANS";
  CurrentQso.RstSent = "579";
  f.Memo4->setPlainText("<>");
  QTextCursor c = f.Memo4->textCursor();
  c.setPosition(1);
  f.Memo4->setTextCursor(c);
  QTest::keyClick(&f, Qt::Key_F3);
  EXPECT_EQ(Text(f.Memo4), "<{CALL} DE G4ABC UR 579 HANS {WHAT}>");
  EXPECT_TRUE(f.Memo4->hasFocus());
  CurrentQso = {};

  f.Qso->RunMacrosDialog = [](MacrosDialog& d) {
    EXPECT_EQ(d.Names[2]->text().toStdString(), "Report");
    d.Names[7]->setText("Bye");
    d.Texts[7]->setText("73 {RX}");
    return true;
  };
  f.Qso->EditMacrosItem->trigger();
  EXPECT_EQ(f.Qso->MacroItems[7]->text().toStdString(), "Bye");
  std::ifstream conf("kemro.conf");
  const std::string text(std::istreambuf_iterator<char>(conf), {});
  EXPECT_NE(text.find("macro.8 = 73 {RX}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("macro.3 = {call} de {MYCALL} ur {RST} {NAME} {WHAT}\n"), std::string::npos) << text;
}

// A macro's {RX} ends the over by itself once what came before it has gone
// out: the rig's PTT (rigctld's dummy rig) is released without Tx OFF, and
// what followed the {RX} waits in the type-ahead.
TEST_F(Qso, ReceiveMarkReturnsToReceiveAndReleasesTheRig) {
  UseHamlib();
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  WriteConfig("G4ABC NONE NONE");
  std::ofstream("kemro.conf") << "ptt = " << rig.Method() << "\nmacro.1 = {MYCALL} K {RX}NEXT\n";
  Open();
  TForm1& f = *form;
  f.Qso->MacroItems[0]->trigger();
  f.Button1->click();
  ASSERT_TRUE(rig.PttBecomes(1));
  ASSERT_TRUE(RunUntil([&] { return !station.Record().Transmitting; }, 20000));
  EXPECT_EQ(Text(f.Memo5), "G4ABC K ");
  EXPECT_EQ(Text(f.Memo4), "NEXT");
  EXPECT_EQ(f.Button1->text().toStdString(), "Tx ON");
  EXPECT_TRUE(rig.PttBecomes(0));
  EXPECT_TRUE(alerts.empty());
}

// tx-auto-rx: on, Tx OFF comes by itself after the text and its idle tail;
// off, as described, the transmitter stays on the air.
TEST_F(Qso, ReturnToReceiveWhenSentSwitch) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    std::ofstream("kemro.conf") << "tx-auto-rx = " << (on ? "on" : "off") << "\n";
    std::vector<int16_t> played;
    audio.PlaybackSink = [&](const int16_t* s, unsigned n) { played.insert(played.end(), s, s + n); };
    Open();
    TForm1& f = *form;
    EXPECT_EQ(f.Qso->TxAutoRxItem->isChecked(), on);
    f.Memo4->setPlainText("CQ");
    f.Button1->click();
    ASSERT_TRUE(RunUntil([&] { return Text(f.Memo5) == "CQ"; }, 20000));
    const bool ended = RunUntil([&] { return !station.Record().Transmitting; }, 3000);
    EXPECT_EQ(ended, on);
    if (on) {
      // Two primed idles, the idle of the first refill, C, Q, then the idle
      // tail: the last character was played whole before the return.
      EXPECT_GE(played.size(), (2 + 1 + 2 + 3) * station.Speed().SymbolLen);
    } else {
      f.Button1->click();
    }
    form.reset();
  }
}

// Ctrl+L: the dialog holds the call from Memo6, the contact's times and the
// dial; Return logs it to qso.adi; cancelled, its fields stay for the macros.
TEST_F(Qso, LogDialogPrefillsAndLogs) {
  WriteConfig("G4ABC NONE NONE");
  std::ofstream("kemro.conf") << "adif-submode = MFSK9\n";
  Open();
  TForm1& f = *form;
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.Memo6->setPlainText("dl1xyz");
  DialFrequencyHz = 14071500;
  const long long before = QDateTime::currentSecsSinceEpoch();
  f.Qso->RunQsoDialog = [&](QsoDialog& d) {
    EXPECT_EQ(d.Call->text().toStdString(), "DL1XYZ");
    EXPECT_EQ(d.Dial->text().toStdString(), "14.071500");
    EXPECT_EQ(d.Band->text().toStdString(), "20m");
    EXPECT_GE(d.TimeOn->dateTime().toSecsSinceEpoch(), before);
    d.Name->setText("Hans");
    d.RstSent->setText("599");
    return false;  // closed: kept for the macros
  };
  QTest::keyClick(&f, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(CurrentQso.Name, "Hans");
  EXPECT_EQ(CurrentQso.RstSent, "599");
  EXPECT_FALSE(std::filesystem::exists("qso.adi"));

  f.Qso->RunQsoDialog = [&](QsoDialog& d) {
    EXPECT_EQ(d.Name->text().toStdString(), "Hans");  // the contact in hand
    d.RstRcvd->setText("579");
    d.show();
    QTest::keyClick(d.Comment, Qt::Key_Return);  // Return is Log
    return d.result() == QDialog::Accepted;
  };
  f.Qso->LogQsoItem->trigger();
  std::ifstream adi("qso.adi");
  const std::string text(std::istreambuf_iterator<char>(adi), {});
  for (const char* field : {"<CALL:6>DL1XYZ ", "<BAND:3>20m ", "<FREQ:9>14.071500 ", "<MODE:4>MFSK ", "<SUBMODE:5>MFSK9 ",
                            "<RST_SENT:3>599 ", "<RST_RCVD:3>579 ", "<NAME:4>Hans ", "<STATION_CALLSIGN:5>G4ABC "})
    EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
  EXPECT_EQ(CurrentQso.Call, "");  // logged: the next contact starts empty
  DialFrequencyHz = 0;
}
}  // namespace

namespace {
// A double-click on a call in any receive pane puts it in Memo6; its first
// click still widens the pane as described; other words leave Memo6 alone.
TEST_F(Qso, DoubleClickCapturesACall) {
  Open();
  TForm1& f = *form;
  f.DeepReceiver1->trigger();
  f.show();
  const std::string text = "CQ CQ DE g4abc K";
  for (QPlainTextEdit* pane : {f.Memo1, f.Memo2, f.DeepMemo}) {
    SCOPED_TRACE(pane->accessibleName().toStdString());
    Ui.Memo6->Clear();
    pane->setPlainText(ToQt(text));
    QTextCursor c = pane->textCursor();
    auto point = [&](int position) {
      c.setPosition(position);
      return pane->cursorRect(c).center() + QPoint(2, 0);
    };
    // As a desktop delivers it: a click, then the double-click and its release.
    auto doubleClick = [&](QPoint p) {
      QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, p);
      QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, p);
      QTest::mouseRelease(pane->viewport(), Qt::LeftButton, {}, p);
    };
    doubleClick(point(0));  // "CQ"
    EXPECT_EQ(Text(f.Memo6), "");
    doubleClick(point(10));  // inside "g4abc"
    EXPECT_EQ(Text(f.Memo6), "G4ABC");
    EXPECT_EQ(Text(pane), text);
    EXPECT_EQ(pane->textCursor().position(), static_cast<int>(text.size()));  // the receiver writes at the end
    EXPECT_FALSE(pane->textCursor().hasSelection());
  }
  EXPECT_EQ(f.Memo2->width(), 406);  // its clicks widened it, as a click does
  EXPECT_EQ(CurrentQso.Call, "G4ABC");
  CurrentQso = {};
}

// pane-over-stamp: after our own transmission, and when the squelch opens
// after being closed, the next received text starts a line with the UTC
// time; off, the panes hold what the receiver wrote.
TEST_F(Qso, OverStampsAfterOurTransmissionAndTheSquelchClosing) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    std::ofstream("kemro.conf") << "pane-over-stamp = " << (on ? "on" : "off") << "\n";
    Open();
    TForm1& f = *form;
    EXPECT_EQ(f.Qso->OverStampItem->isChecked(), on);
    PauseAudio();  // the panes hold only what this test writes
    Ui.Memo1->Clear();
    Ui.Memo1->Insert("CQ DE DL1XYZ");
    f.Button1->click();
    RunUntil([] { return false; }, 50);
    f.Button1->click();
    RunUntil([] { return false; }, 50);
    Ui.Memo1->Insert("D");  // as the receiver writes, a character a run
    RunUntil([] { return false; }, 50);
    Ui.Memo1->Insert("L");
    RunUntil([] { return false; }, 50);
    const std::string pane = Text(f.Memo1);
    if (on) {
      ASSERT_EQ(pane.size(), std::string("CQ DE DL1XYZ\nHH:MM:SS DL").size()) << pane;
      EXPECT_EQ(pane.substr(0, 13), "CQ DE DL1XYZ\n");
      EXPECT_EQ(pane.substr(15, 1) + pane.substr(18, 1), "::");
      EXPECT_EQ(pane.substr(21), " DL");
      EXPECT_EQ(Ui.Memo1->SelStart(), Ui.Memo1->Length());
    } else {
      EXPECT_EQ(pane, "CQ DE DL1XYZDL");
    }
    // The squelch closed after an over: what it lets through next is a new over.
    SetSquelch(station.Main, true, SquelchDefaultLevel);
    RunUntil([] { return false; }, 50);
    station.Main.Squelch.Open = true;  // as two confident symbols open it
    Ui.Memo1->Insert("K");
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(Text(f.Memo1).find("\n", pane.size()) == pane.size(), on) << Text(f.Memo1);
    EXPECT_EQ(Text(f.Memo1).back(), 'K');
    SetSquelch(station.Main, false, SquelchDefaultLevel);
    form.reset();
    ResumeAudio();
  }
}
}  // namespace

namespace {
// A first start (no QUORIVEN.INI) asks for the set-up guide after the
// described box; a station with its file does not.
TEST_F(Qso, TheGuideFollowsTheNoConfigurationBoxOnly) {
  Open();
  RunUntil([] { return false; }, 20);
  EXPECT_EQ(firstStarts, 1);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts[0].second, "No Configuration File !\nRun Set Up if you want to Transmit");
  form.reset();
  WriteConfig("G4ABC NONE NONE");
  Open();
  RunUntil([] { return false; }, 20);
  EXPECT_EQ(firstStarts, 1);
}

// The guide: its test tone plays on the chosen output at the chosen level;
// Save writes QUORIVEN.INI and kemro.conf and applies the speed.
TEST_F(Qso, TheGuideTestsTheToneAndSavesTheStation) {
  std::vector<int16_t> played;
  audio.PlaybackSink = [&](const int16_t* s, unsigned n) { played.insert(played.end(), s, s + n); };
  Open();
  FirstStartGuide guide(form.get());
  ASSERT_TRUE(RunUntil([&] { return guide.InputLevel->text().startsWith("IN "); }, 2000));
  QTest::keyClicks(guide.Call, "m0xyz");
  EXPECT_EQ(guide.Call->text().toStdString(), "M0XYZ");
  guide.Station->LevelSlider->setValue(-6);
  guide.ToneButton->click();
  ASSERT_TRUE(RunUntil([&] { return guide.ToneResult->text().startsWith("Played"); }, 5000))
      << guide.ToneResult->text().toStdString();
  ASSERT_GE(played.size(), 8000u);
  const int16_t peak = *std::max_element(played.begin(), played.end());
  EXPECT_NEAR(peak, 30000 * std::pow(10.0, -6 / 20.0), 10);
  guide.Speed->setCurrentIndex(2);
  guide.Apply();
  std::ifstream ini("QUORIVEN.INI");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ini), {}), "M0XYZ NONE NONE");
  EXPECT_STREQ(station.Record().MyCall, "M0XYZ");
  std::ifstream conf("kemro.conf");
  const std::string text(std::istreambuf_iterator<char>(conf), {});
  EXPECT_NE(text.find("tx-level = -6\n"), std::string::npos) << text;
  EXPECT_EQ(station.Speed().Profile.SpeedFactor, 4u);
  SetPlaybackLevel(0);
}
}  // namespace

namespace {
// The window's audio warnings keep the described text and add the system's
// reason and where to choose another device; other warnings pass unchanged.
TEST(AudioWarnings, ReasonAndWhereToChooseOnFurtherLines) {
  const std::string hint = "\nAnother device can be chosen in the Station dialog (the Station menu).";
  struct Case {
    std::string text, reason, shown;
  };
  const Case cases[] = {
      {"Cannot Open Audio Input Device", "Device unavailable",
       "Cannot Open Audio Input Device\nThe system says: Device unavailable" + hint},
      {"Cannot Open Audio Output Device\nhw:CARD=CODEC,DEV=0", "no such device is present",
       "Cannot Open Audio Output Device\nhw:CARD=CODEC,DEV=0\nThe system says: no such device is present" + hint},
      {"Cannot Open Audio Output Device", "", "Cannot Open Audio Output Device" + hint},
      {"Cannot open COM Port", "whatever", "Cannot open COM Port"},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioWarningText(c.text, c.reason), c.shown) << c.text;
}
}  // namespace
