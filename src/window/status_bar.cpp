// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's labels and colours, polled from the engine's state so
// that clicks, the AFC and every switch show without hooks of their own.
#include "window/status_bar.h"

#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>

#include "modem/modem_state.h"
#include "station/station.h"

namespace {
// Shows the engine's state in the window's status bar. A timer runs Refresh(), which reads the
// station afresh each time and passes each label's text, and for some its colours, to the helpers
// here. These compare with what the label already has, so an unchanged state sets no new text,
// palette or font. ElidedLabel stands apart from this polling and shortens only what it paints.
void SetText(QLabel* l, const QString& text) {
  if (l->text() != text) l->setText(text);
}

// Text and background colours; an invalid background leaves the bar's own.
// A lit label is bold.
void SetColours(QLabel* l, const QColor& text, const QColor& background) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, text);
  if (background.isValid()) p.setColor(QPalette::Window, background);
  if (p != l->palette()) l->setPalette(p);
  // The palette still holds an earlier lit colour when the background is invalid; turning the fill
  // off is what hides it.
  l->setAutoFillBackground(background.isValid());
  if (l->font().bold() != background.isValid()) {
    QFont f = l->font();
    f.setBold(background.isValid());
    l->setFont(f);
  }
}
}  // namespace

// Ignored makes the layout disregard the text's width, and the zero minimum width below lets the
// bar shrink the label to nothing.
ElidedLabel::ElidedLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = contentsRect();
  // Cut anew at each paint, so a resize needs no extra handling and text() stays whole.
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

StatusBar::StatusBar(QMainWindow& window) : bar_(window.statusBar()) {
  bar_->setSizeGripEnabled(false);
  Air = AddLabel("Transmit state", "RX while receiving, ON AIR while transmitting");
  Centre = AddLabel("Centre frequency", "The tuned centre tone, moved by clicks on the waterfall and by the AFC");
  Speed = AddLabel("Speed", "Symbols per second");
  Squelch = AddLabel("Squelch", "Off, or its level in dB; lit while the squelch is open and text is printed");
  Log = AddLabel("Receive log", "Whether received and sent text is written to the daily log");
  QObject::connect(&timer_, &QTimer::timeout, [this] { Refresh(); });
  timer_.start(RefreshMs);
  // The labels must all exist before this first call, as it writes to each of them.
  Refresh();
}

QLabel* StatusBar::AddLabel(const char* name, const char* description) {
  auto* l = new QLabel(bar_);
  l->setAccessibleName(name);
  l->setAccessibleDescription(description);
  l->setContentsMargins(4, 0, 4, 0);
  l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  bar_->addPermanentWidget(l);
  return l;
}

void StatusBar::Refresh() {
  const ModemStateRecord& m = TheStation().Record();
  if (m.Transmitting) {
    SetText(Air, "ON AIR");
    SetColours(Air, Qt::white, OnAirColour);
  } else {
    SetText(Air, "RX");
    SetColours(Air, Qt::white, ReceiveColour);
  }
  // Apart only while the transmit frequency is held and the AFC has moved the receiver.
  const Receiver& rx = TheStation().Main;
  // With the receiver at 1010 and the record at 1000 this shows "Centre 1010 Hz TX 1000 Hz"; when
  // equal, or with the receiver's value still 0, only the record's value appears.
  if (rx.CentreFreq != m.CentreFreq && rx.CentreFreq != 0)
    SetText(Centre, QString("Centre %1 Hz TX %2 Hz").arg(rx.CentreFreq).arg(m.CentreFreq));
  else
    SetText(Centre, QString("Centre %1 Hz").arg(m.CentreFreq));
  const Station& station = TheStation();
  SetText(Speed, station.HasSpeed() ? QString("Speed %1").arg(station.Speed().Profile.SpeedFactor) : QString("Speed -"));
  const SquelchState& squelch = rx.Squelch;
  if (!squelch.On) {
    SetText(Squelch, "SQL off");
    SetColours(Squelch, Qt::gray, QColor());
  } else {
    SetText(Squelch, QString("SQL %1 dB").arg(squelch.Level));
    // An invalid colour while closed also takes away the bold, so only an open squelch looks lit.
    SetColours(Squelch, Qt::black, squelch.Open ? SquelchOpenColour : QColor());
  }
  SetText(Log, LogOn ? "Log on" : "Log off");
}
