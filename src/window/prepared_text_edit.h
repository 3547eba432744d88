// SPDX-License-Identifier: GPL-3.0-or-later
// The type-ahead and call boxes: text pasted or dropped into them goes in as
// it will go on the air, upper-cased with its line ends as spaces.
#pragma once
#include <QPlainTextEdit>

class PreparedTextEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void insertFromMimeData(const QMimeData* source) override;
};
