// SPDX-License-Identifier: GPL-3.0-or-later
// The Macros dialog's layout.
#include "window/macros_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "window/qt/adapters.h"

// Shows a table with one row of name and text per macro and hands the edited values back as a new
// list. The constructor copies the given macros into line edits, kept in Names and Texts by macro
// index, and Choice reads them back in that order; the caller's list is not changed.
MacrosDialog::MacrosDialog(const std::vector<Macro>& macros, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Macros");
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Key"), 0, 0);
  grid->addWidget(new QLabel("Name"), 0, 1);
  grid->addWidget(new QLabel("Text"), 0, 2);
  // macros must hold at least MacroCount entries, as the index is not checked. Row 0 has the
  // headings, so macro 0 is F1 in row 1.
  for (int n = 0; n < MacroCount; ++n) {
    const QString key = QString("F%1").arg(n + 1);
    auto* name = new QLineEdit(ToQt(macros[n].Name));
    auto* text = new QLineEdit(ToQt(macros[n].Text));
    name->setAccessibleName(key + " name");
    text->setAccessibleName(key + " text");
    text->setMinimumWidth(420);
    grid->addWidget(new QLabel(key), n + 1, 0);
    grid->addWidget(name, n + 1, 1);
    grid->addWidget(text, n + 1, 2);
    Names.push_back(name);
    Texts.push_back(text);
  }
  auto* help = new QLabel(
      "{MYCALL} your call, {CALL} the other station's, {NAME} and {RST} from the QSO log dialog, "
      "{UTC} HHMM, {DATE}, {FREQ} and {BAND} from the rig, {RX}: back to receive once all before it has gone out.");
  help->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(help);
  layout->addWidget(buttons);
}

// Returns the fields as they stand, untrimmed and whether or not the dialog was accepted; the
// caller decides by the dialog's result.
std::vector<Macro> MacrosDialog::Choice() const {
  std::vector<Macro> macros;
  for (int n = 0; n < MacroCount; ++n) macros.push_back({FromQt(Names[n]->text()), FromQt(Texts[n]->text())});
  return macros;
}
