// SPDX-License-Identifier: GPL-3.0-or-later
// The QSO log dialog's layout.
#include "window/qso_dialog.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "station/macro_text.h"
#include "window/qt/adapters.h"

namespace {
// Both the value and the editor are set to UTC, so the machine's time zone never shifts what the
// operator sees, and an untouched field gives Record() back the same seconds.
QDateTimeEdit* UtcEdit(long long t) {
  auto* e = new QDateTimeEdit(QDateTime::fromSecsSinceEpoch(t, Qt::UTC));
  e->setTimeSpec(Qt::UTC);
  e->setDisplayFormat("yyyy-MM-dd HH:mm:ss 'UTC'");
  return e;
}

// Reads MHz with a decimal point whatever the locale. Rounding keeps the exact hertz where the
// product falls just short of a whole number: "14.070150" gives 14070150.
long long DialHz(const QString& mhz) {
  bool ok = false;
  const double v = mhz.trimmed().toDouble(&ok);
  return ok && v > 0 ? std::llround(v * 1e6) : 0;
}
}  // namespace

QsoDialog::QsoDialog(const QsoRecord& q, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Log QSO");
  auto edit = [](const std::string& text) { return new QLineEdit(ToQt(text)); };
  Call = edit(q.Call);
  TimeOn = UtcEdit(q.TimeOn);
  TimeOff = UtcEdit(q.TimeOff);
  // Six decimals resolve single hertz, so DialHz() recovers the value: 7035000 shows as 7.035000.
  // An unknown dial leaves the field empty, which reads back as 0.
  Dial = new QLineEdit(q.DialHz > 0 ? QString::number(static_cast<double>(q.DialHz) / 1e6, 'f', 6) : QString());
  Band = new QLabel;
  const auto showBand = [this] { Band->setText(QString::fromStdString(BandName(DialHz(Dial->text())))); };
  connect(Dial, &QLineEdit::textChanged, this, showBand);
  // The text was set before the connection existed, so the first band must be shown by hand.
  showBand();
  RstSent = edit(q.RstSent);
  RstRcvd = edit(q.RstRcvd);
  Name = edit(q.Name);
  Qth = edit(q.Qth);
  Comment = edit(q.Comment);

  auto* form = new QFormLayout;
  form->addRow("Call", Call);
  form->addRow("UTC on", TimeOn);
  form->addRow("UTC off", TimeOff);
  form->addRow("Dial (MHz)", Dial);
  form->addRow("Band", Band);
  form->addRow("RST sent", RstSent);
  form->addRow("RST received", RstRcvd);
  form->addRow("Name", Name);
  form->addRow("QTH", Qth);
  form->addRow("Comment", Comment);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
  QPushButton* log = buttons->addButton("&Log", QDialogButtonBox::AcceptRole);
  // Return logs, wherever the focus is; Escape cancels.
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  log->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Built from an empty record, so only what the fields hold is returned. It reads the widgets
// alone, so it also works after Cancel, when LogQsoClick() still keeps the entries.
QsoRecord QsoDialog::Record() const {
  QsoRecord q;
  auto text = [](const QLineEdit* e) { return FromQt(e->text().trimmed()); };
  // Only the call gets the preparation that pasted text gets; the other texts are just trimmed.
  q.Call = OperatorText(text(Call));
  q.TimeOn = TimeOn->dateTime().toSecsSinceEpoch();
  q.TimeOff = TimeOff->dateTime().toSecsSinceEpoch();
  q.DialHz = DialHz(Dial->text());
  q.RstSent = text(RstSent);
  q.RstRcvd = text(RstRcvd);
  q.Name = text(Name);
  q.Qth = text(Qth);
  q.Comment = text(Comment);
  return q;
}
