// SPDX-License-Identifier: GPL-3.0-or-later
// What the window adds for a contact, from CQ to the log book: the transmit
// frequency hold in the Options menu. Everything it remembers lives in the
// extended settings.
#pragma once
#include <QObject>

class QAction;
class QMenu;

// The window's parts the aids work with.
struct QsoControls {
  QMenu* Options;  // the aids add their switches to it
};

// Keys of the extended settings file.
constexpr char TxHoldKey[] = "tx-hold";  // on or off (default)

class QsoAids : public QObject {
 public:
  QsoAids(QObject* window, const QsoControls& controls);

  // Start-up, after the extended settings are read: their keys applied.
  void Start();

  QAction* TxHoldItem;

 private:
  QsoControls controls_;
};
