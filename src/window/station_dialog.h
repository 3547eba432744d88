// SPDX-License-Identifier: GPL-3.0-or-later
// The Station dialog: the radio's sound devices and how its transmitter is
// keyed, with "Test PTT". Opened from the window's Station menu item while
// receiving.
#pragma once
#include <QDialog>
#include <QObject>
#include <functional>

#include "station/station_devices.h"

class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

class StationDialog : public QDialog {
 public:
  // Shows `current`; the lists come from the audio backend, the serial
  // devices present and hamlib's rig list.
  StationDialog(const StationDevices& current, QWidget* parent);
  StationDevices Choice() const;
  // OK, Cancel and closing end a running test first: nothing stays keyed.
  void done(int result) override;

  QComboBox *InputBox, *OutputBox, *MethodBox;
  QSlider* LevelSlider;  // the transmit level, TxLevelMin..TxLevelMax dB
  QLabel* LevelLabel;
  QComboBox *SerialBox, *LinesBox;             // serial device
  QComboBox *ModelBox, *RigPortBox, *SpeedBox;  // hamlib in-process
  QLineEdit* HostEdit;                         // rigctld
  QSpinBox* PortSpin;
  QSpinBox* WatchdogSpin;  // minutes, 0: off
  QPushButton *TestButton, *OkButton;
  QLabel* TestResult;

 private:
  void TestPttClick();
  void FinishTest(const std::string& failed);
  QStackedWidget* parameters_;
  bool testing_ = false;
};

// The window's part: the "Station" menu item (after the described ones,
// disabled while transmitting), a status-bar label with the devices and PTT
// in use and the dial frequency when a rig reports it, and the PTT service
// tick. A child of the window.
class StationControls : public QObject {
 public:
  explicit StationControls(QMainWindow& window);
  QAction* Station1;
  QLabel* Status;
  QLabel* PttState;  // "PTT failed", "PTT release unconfirmed" (red), "PTT keyed"
  // Runs the dialog (tests replace it); OK applies its choice.
  std::function<bool(StationDialog&)> RunDialog;
  void Station1Click();
  void Refresh();  // the tick: PTT serviced, label and menu item brought up to date

 private:
  QMainWindow& window_;
};
