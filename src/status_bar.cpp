// The status bar's labels and colours, polled from the engine's state so
// that clicks, the AFC and every switch show without hooks of their own.
#include "status_bar.h"

#include <QMainWindow>
#include <QStatusBar>

#include "modem/modem_state.h"
#include "rx/squelch.h"
#include "station/receiving.h"

namespace {
QLabel* AddLabel(QStatusBar* bar, const char* name, const char* description) {
  auto* l = new QLabel(bar);
  l->setAccessibleName(name);
  l->setAccessibleDescription(description);
  l->setContentsMargins(4, 0, 4, 0);
  bar->addPermanentWidget(l);
  return l;
}

// Refresh calls this at every tick, so unchanged text is left alone.
void SetText(QLabel* l, const QString& text) {
  if (l->text() != text) l->setText(text);
}

// Text and background colours; an invalid background leaves the bar's own.
// A lit label is bold.
void SetColours(QLabel* l, const QColor& text, const QColor& background) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, text);
  // Without a valid background the palette keeps the previous colour, as when the squelch closes
  // after being open; turning the automatic fill off below is what stops it being painted.
  if (background.isValid()) p.setColor(QPalette::Window, background);
  l->setPalette(p);
  l->setAutoFillBackground(background.isValid());
  QFont f = l->font();
  f.setBold(background.isValid());
  l->setFont(f);
}
}  // namespace

// The widgets are children of the window's bar, which deletes them, so the pointers hold only
// while that bar lives. The timer is a member and stops with this object, so its callback cannot
// run on a destroyed StatusBar.
StatusBar::StatusBar(QMainWindow& window) {
  QStatusBar* bar = window.statusBar();
  bar->setSizeGripEnabled(false);
  Air = AddLabel(bar, "Transmit state", "RX while receiving, ON AIR while transmitting");
  Centre = AddLabel(bar, "Centre frequency", "The tuned centre tone, moved by clicks on the waterfall and by the AFC");
  Speed = AddLabel(bar, "Speed", "Symbols per second");
  SquelchSwitch = new QCheckBox("Squelch", bar);
  SquelchSwitch->setAccessibleDescription("Prints only confidently decided characters");
  bar->addPermanentWidget(SquelchSwitch);
  SquelchLevel = new QSpinBox(bar);
  SquelchLevel->setRange(SquelchMinLevel, SquelchMaxLevel);
  SquelchLevel->setSuffix(" dB");
  SquelchLevel->setAccessibleName("Squelch level");
  SquelchLevel->setAccessibleDescription("How far the decided tones must stand above the others, in dB");
  bar->addPermanentWidget(SquelchLevel);
  SquelchIndicator = AddLabel(bar, "Squelch indicator", "Lit while the squelch is open");
  Log = AddLabel(bar, "Receive log", "Whether received and sent text is written to the daily log");
  QObject::connect(&timer_, &QTimer::timeout, [this] { Refresh(); });
  timer_.start(RefreshMs);
  // Fills the labels now instead of leaving them blank until the first timeout, 100 ms later.
  Refresh();
}

void StatusBar::Refresh() {
  const ModemStateRecord& m = ModemState;
  if (m.Transmitting) {
    SetText(Air, "ON AIR");
    SetColours(Air, Qt::white, OnAirColour);
  } else {
    SetText(Air, "RX");
    SetColours(Air, Qt::white, ReceiveColour);
  }
  SetText(Centre, QString("Centre %1 Hz").arg(m.CentreFreq));
  // The speed pointer is null until a profile has been applied, and a dash is shown for it.
  SetText(Speed, m.Speed ? QString("Speed %1").arg(m.Speed->SpeedFactor) : QString("Speed -"));
  const SquelchState& squelch = MainReceiver.Squelch;
  // State flows one way here, from the receiver to the widgets: a click or a typed level that its
  // handler does not store in the squelch is undone at the next tick. These calls also emit the
  // widgets' change signals, so a connected handler runs with the value the squelch already has.
  if (SquelchSwitch->isChecked() != squelch.On) SquelchSwitch->setChecked(squelch.On);
  if (SquelchLevel->value() != squelch.Level) SquelchLevel->setValue(squelch.Level);
  SquelchLevel->setEnabled(squelch.On);
  // On is tested before Open, so a switched-off squelch reads "SQL off" whatever Open holds.
  if (!squelch.On) {
    SetText(SquelchIndicator, "SQL off");
    SetColours(SquelchIndicator, Qt::gray, QColor());
  } else if (squelch.Open) {
    SetText(SquelchIndicator, "SQL open");
    SetColours(SquelchIndicator, Qt::black, SquelchOpenColour);
  } else {
    SetText(SquelchIndicator, "SQL closed");
    SetColours(SquelchIndicator, Qt::black, QColor());
  }
  SetText(Log, LogOn ? "Log on" : "Log off");
}
