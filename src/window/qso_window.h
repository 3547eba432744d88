// SPDX-License-Identifier: GPL-3.0-or-later
// What the window adds for a contact, from CQ to the log book: the transmit
// frequency hold in the Options menu, and in the status bar the input's
// level and the time on air. Everything it remembers lives in the extended
// settings.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QAction;
class QLabel;
class QMenu;
class StatusBar;

// Keys of the extended settings file.
constexpr char TxHoldKey[] = "tx-hold";  // on or off (default)

// The window's parts the aids work with.
struct QsoControls {
  QMenu* Options;  // the aids add their switches to it
  StatusBar* Bar;  // and their labels to it
};

// The input meter's text for a peak magnitude (0..32768): "IN -12 dBFS",
// "IN -inf dBFS" for digital silence.
QString InputLevelText(unsigned peak);

class QsoAids : public QObject {
 public:
  QsoAids(QObject* window, const QsoControls& controls);

  // Start-up, after the extended settings are read: their keys applied.
  void Start();
  // The labels from the engine's state; runs every RefreshMs.
  void Refresh();

  QAction* TxHoldItem;
  QLabel *InputLevel, *AirTime;
  static constexpr int RefreshMs = 250;
  static constexpr unsigned MeterBlocks = 4;  // capture blocks: 1.02 s at 8000 samples/s

 private:
  QsoControls controls_;
  QTimer refresh_;
  QElapsedTimer onAir_;       // since the transmission began
  QElapsedTimer inputSeen_;   // since the last block arrived
  unsigned blocksSeen_ = 0;
};
