// SPDX-License-Identifier: GPL-3.0-or-later
// The Macros dialog: the eight macros' names and texts, with the variables
// they may hold; OK remembers them in the extended settings.
#pragma once
#include <QDialog>
#include <vector>

#include "station/macro_text.h"

class QLineEdit;

class MacrosDialog : public QDialog {
 public:
  MacrosDialog(const std::vector<Macro>& macros, QWidget* parent);
  std::vector<Macro> Choice() const;

  std::vector<QLineEdit*> Names, Texts;  // by macro, F1 first
};
