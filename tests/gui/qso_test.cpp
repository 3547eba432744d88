// SPDX-License-Identifier: GPL-3.0-or-later
// The window from CQ to the log book: pasted text, the desktop clipboard
// while sending, and the operating aids of a contact.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <fstream>
#include <iterator>

#include "audio/playback.h"
#include "station/receiving.h"
#include "station/station_devices.h"
#include "window/station_dialog.h"
#include "station/tx_hold.h"
#include "window/operating_window.h"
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
  MainReceiver.MoveCentre(MainReceiver, ModemState.CentreFreq + 3);  // as the AFC does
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
