// SPDX-License-Identifier: GPL-3.0-or-later
// What the window adds for a contact, from CQ to the log book: the Macros
// menu (F1..F8 and their dialog), the QSO log dialog (Ctrl+L), the Options
// menu's transmit frequency hold, return to receive when sent and over
// stamps, call capture by a double-click in a receive pane, and in the
// status bar the input's level and the time on air. Everything it remembers
// lives in the extended settings.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "window/input_meter.h"

class MacrosDialog;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TextBox;
class QsoDialog;
class StatusBar;

// Keys of the extended settings file.
constexpr char TxHoldKey[] = "tx-hold";     // on or off (default)
constexpr char TxAutoRxKey[] = "tx-auto-rx";  // on or off (default)
constexpr char OverStampKey[] = "pane-over-stamp";  // on or off (default)

// The window's parts the aids work with.
struct QsoControls {
  QMenu* Options;         // the aids add their switches to it
  StatusBar* Bar;         // and their labels to it
  QPushButton* TxButton;  // Tx ON/OFF
  // The receive panes (main, other alphabet, deep) and their contracts, the
  // engine's own, as the receivers write them.
  QPlainTextEdit* Panes[3];
  TextBox* PaneBoxes[3];
};

class QsoAids : public QObject {
 public:
  QsoAids(QMainWindow& window, const QsoControls& controls);

  // Start-up, after the extended settings are read: their keys applied.
  void Start();
  // The labels from the engine's state; runs every RefreshMs.
  void Refresh();
  // Every refill tick while transmitting: back to receive once everything
  // (tx-auto-rx), or everything before a {RX}, has gone out with its tail.
  void CheckSent();
  void LogQsoClick();
  // After the described "No Configuration File" box at a first start: the
  // set-up guide (window/first_start.h). Tests replace it.
  std::function<void()> FirstStart;
  // Each tick: a new over (after our own transmission, or when the squelch
  // opens after being closed) begins a new line with its UTC time.
  void StampOvers();

  QAction *TxHoldItem, *TxAutoRxItem, *OverStampItem, *EditMacrosItem, *LogQsoItem;
  std::vector<QAction*> MacroItems;  // F1..F8
  QLabel *InputLevel, *AirTime;
  // Run the dialogs (tests replace them); true for OK or Log.
  std::function<bool(MacrosDialog&)> RunMacrosDialog;
  std::function<bool(QsoDialog&)> RunQsoDialog;
  static constexpr int RefreshMs = InputMeter::RefreshMs;
  // Refills after the last symbol was queued before the return to receive:
  // two for the buffers then in flight, three idle symbols after them.
  static constexpr unsigned SentTail = 5;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowMacroNames();
  void EditMacros();

  QMainWindow& window_;
  QsoControls controls_;
  QTimer refresh_, sent_;
  QElapsedTimer onAir_;       // since the transmission began
  QElapsedTimer inputSeen_;   // since the last block arrived
  unsigned blocksSeen_ = 0;
  unsigned idleRefills_ = 0, lastOutIndex_ = 0;
  bool overPending_ = false, wasTransmitting_ = false;
  int paneLengths_[3] = {};  // at the last tick
  std::string pressedCall_;  // under the last press in a receive pane
};
