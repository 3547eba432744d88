// SPDX-License-Identifier: GPL-3.0-or-later
// The QSO log dialog: the contact in hand (call, UTC on and off, the dial and
// its band, reports, name, QTH, comment); Return logs it to the log book.
#pragma once
#include <QDialog>

#include "station/qso_log.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;

class QsoDialog : public QDialog {
 public:
  QsoDialog(const QsoRecord& q, QWidget* parent);
  // The fields as the operator left them; a dial that does not read as MHz is 0.
  QsoRecord Record() const;

  QLineEdit *Call, *Dial, *RstSent, *RstRcvd, *Name, *Qth, *Comment;
  QDateTimeEdit *TimeOn, *TimeOff;
  QLabel* Band;
};
