// SPDX-License-Identifier: GPL-3.0-or-later
// The window from CQ to the log book: pasted text, the desktop clipboard
// while sending, and the operating aids of a contact.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <iterator>

#include "station/receiving.h"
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
