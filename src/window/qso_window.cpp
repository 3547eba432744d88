// SPDX-License-Identifier: GPL-3.0-or-later
// The window's aids for a contact, attached to the described window without
// moving it.
#include "window/qso_window.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "station/dial.h"
#include "station/macro_text.h"
#include "station/macros.h"
#include "station/qso_log.h"
#include "station/settings_file.h"
#include "station/station.h"
#include "station/tx_hold.h"
#include "tx/transmitter.h"
#include "ui/alert.h"
#include "ui/form.h"
#include "window/first_start.h"
#include "window/macros_dialog.h"
#include "window/qso_dialog.h"
#include "window/qt/adapters.h"
#include "window/status_bar.h"

namespace {
void Remember(const char* key, const std::string& value) {
  ExtendedSettings.Set(key, value);
  SaveExtendedSettings();
}

long long UtcNow() { return QDateTime::currentSecsSinceEpoch(); }

constexpr int StaleInputMs = 1500;  // no block for this long: no input to measure
constexpr int SentCheckMs = 10;     // a tenth of the shortest symbol and less
}  // namespace

QsoAids::QsoAids(QMainWindow& window, const QsoControls& controls)
    : QObject(&window), window_(window), controls_(controls) {
  QMenu* options = controls.Options;
  options->addSeparator();
  auto addSwitch = [this, options](const char* caption, const char* key, void (*apply)(bool)) {
    QAction* a = options->addAction(caption);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [key, apply](bool on) {
      if (apply) apply(on);
      Remember(key, on ? "on" : "off");
    });
    return a;
  };
  TxHoldItem = addSwitch("&Hold Tx Frequency", TxHoldKey, SetTxHold);
  TxAutoRxItem = addSwitch("&Return to Receive When Sent", TxAutoRxKey, nullptr);
  OverStampItem = addSwitch("Over &Stamps", OverStampKey, nullptr);
  for (QPlainTextEdit* pane : controls.Panes) pane->viewport()->installEventFilter(this);

  // F1..F8 are free: the described window has no shortcut keys.
  QMenu* macros = window.menuBar()->addMenu("&Macros");
  for (int n = 0; n < MacroCount; ++n) {
    QAction* a = macros->addAction(QString());
    a->setShortcut(QKeySequence(Qt::Key_F1 + n));
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [n] { InsertMacro(LoadMacros()[n].Text, UtcNow()); });
    MacroItems.push_back(a);
  }
  macros->addSeparator();
  EditMacrosItem = macros->addAction("&Edit Macros...");
  connect(EditMacrosItem, &QAction::triggered, this, &QsoAids::EditMacros);
  macros->addSeparator();
  LogQsoItem = macros->addAction("&Log QSO...");
  LogQsoItem->setShortcut(QKeySequence("Ctrl+L"));
  LogQsoItem->setShortcutContext(Qt::WindowShortcut);
  connect(LogQsoItem, &QAction::triggered, this, &QsoAids::LogQsoClick);
  RunMacrosDialog = [](MacrosDialog& d) { return d.exec() == QDialog::Accepted; };
  RunQsoDialog = [](QsoDialog& d) { return d.exec() == QDialog::Accepted; };
  FirstStart = [this] {
    FirstStartGuide guide(&window_);
    if (guide.exec() == QDialog::Accepted) guide.Apply();
  };

  InputLevel = controls.Bar->AddLabel("Input level", "The input's peak over the last second in dB below full scale; red while it clips");
  AirTime = controls.Bar->AddLabel("Time on air", "Minutes and seconds since this transmission began");
  AirTime->hide();
  connect(&refresh_, &QTimer::timeout, this, &QsoAids::Refresh);
  refresh_.start(RefreshMs);
  connect(&sent_, &QTimer::timeout, this, [this] {
    CheckSent();
    StampOvers();
  });
  sent_.start(SentCheckMs);
  inputSeen_.start();
}

void QsoAids::Start() {
  const bool hold = ExtendedSettings.GetBool(TxHoldKey, false);
  SetTxHold(hold);
  TxHoldItem->setChecked(hold);
  TxAutoRxItem->setChecked(ExtendedSettings.GetBool(TxAutoRxKey, false));
  OverStampItem->setChecked(ExtendedSettings.GetBool(OverStampKey, false));
  ShowMacroNames();
  Refresh();
}

void QsoAids::ShowMacroNames() {
  const std::vector<Macro> macros = LoadMacros();
  for (int n = 0; n < MacroCount; ++n) MacroItems[n]->setText(ToQt(macros[n].Name));
}

void QsoAids::EditMacros() {
  MacrosDialog dialog(LoadMacros(), &window_);
  if (!RunMacrosDialog(dialog)) return;
  SaveMacros(dialog.Choice());
  ShowMacroNames();
}

// The dialog starts from the contact in hand: the call now in Memo6 (a new
// call starts a new contact, on now), off now, the dial the rig reports.
void QsoAids::LogQsoClick() {
  const long long now = UtcNow();
  QsoRecord q = CurrentQso;
  const std::string call = OtherCall();
  if (!call.empty() && call != q.Call) {
    q.Call = call;
    q.TimeOn = 0;
  }
  if (q.TimeOn == 0) q.TimeOn = now;
  q.TimeOff = now;
  if (const long long dial = DialFrequencyHz.load(); dial > 0) q.DialHz = dial;
  QsoDialog dialog(q, &window_);
  const bool log = RunQsoDialog(dialog);
  CurrentQso = dialog.Record();  // kept for {NAME} and {RST} until logged
  if (!log) return;
  const std::string failed = LogQso(CurrentQso, TheStation().Record().MyCall, ExtendedSettings.GetString(AdifSubmodeKey, ""), now);
  if (!failed.empty()) {
    ShowAlert(QsoLogAlertTitle, failed + "\nThe contact stays in the dialog; log it again once the file can be written.");
    return;
  }
  CurrentQso = {};
}

void QsoAids::CheckSent() {
  const ModemStateRecord& m = TheStation().Record();
  const Transmitter& tx = TheStation().Tx;
  if (!m.Transmitting) {
    idleRefills_ = 0;
    return;
  }
  const std::string typeAhead = Ui.Memo4->Text();
  const bool marked = !typeAhead.empty() && typeAhead[0] == ReceiveMark;
  const bool sent = (marked || (typeAhead.empty() && TxAutoRxItem->isChecked())) && tx.QueueCount == 0 &&
                    !m.CwIdOn && !m.TuneOn;
  if (!sent) {
    idleRefills_ = 0;
    lastOutIndex_ = tx.OutIndex;
    return;
  }
  if (tx.OutIndex != lastOutIndex_) {
    lastOutIndex_ = tx.OutIndex;
    ++idleRefills_;
  }
  if (idleRefills_ < SentTail) return;
  idleRefills_ = 0;
  // Tx OFF empties the type-ahead: what followed the {RX} waits there again.
  const std::string rest = marked ? typeAhead.substr(1) : "";
  controls_.TxButton->click();
  if (!m.Transmitting) Ui.Memo4->Insert(rest);
}

// A double-click on a call-shaped word puts it in Memo6; the pane's caret
// goes back to its end, where the receiver writes. The word is the one under
// the first press: its release (a single click's described effect) widens
// the pane and lays its text out anew before the double-click comes.
bool QsoAids::eventFilter(QObject* watched, QEvent* e) {
  const bool press = e->type() == QEvent::MouseButtonPress, twice = e->type() == QEvent::MouseButtonDblClick;
  if ((!press && !twice) || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
    return QObject::eventFilter(watched, e);
  for (int i = 0; i < 3; ++i) {
    QPlainTextEdit* pane = controls_.Panes[i];
    if (watched != pane->viewport()) continue;
    if (press) {
      const QTextCursor at = pane->cursorForPosition(static_cast<QMouseEvent*>(e)->position().toPoint());
      pressedCall_ = CallAt(FromQt(at.block().text()), static_cast<size_t>(at.positionInBlock()));
      return QObject::eventFilter(watched, e);
    }
    if (!pressedCall_.empty()) {
      Ui.Memo6->Clear();
      Ui.Memo6->Insert(pressedCall_);
      NoteQsoCall(pressedCall_, UtcNow());  // heard
    }
    controls_.PaneBoxes[i]->CaretToEnd();
    return true;  // no word selected in the pane
  }
  return QObject::eventFilter(watched, e);
}

void QsoAids::StampOvers() {
  const ModemStateRecord& m = TheStation().Record();
  const SquelchState& squelch = TheStation().Main.Squelch;
  if ((wasTransmitting_ && !m.Transmitting) || (squelch.On && !squelch.Open))
    overPending_ = true;
  wasTransmitting_ = m.Transmitting;
  bool grew = false;
  for (int i = 0; i < 3; ++i) grew = grew || controls_.PaneBoxes[i]->Length() > paneLengths_[i];
  if (grew && overPending_ && OverStampItem->isChecked()) {
    // Before what came since the last tick (a receiver run writes at most a
    // character or two, and runs far apart): the over's first text.
    const std::string stamp = FromQt(QDateTime::currentDateTimeUtc().toString("\nHH:mm:ss "));
    for (int i = 0; i < 3; ++i) {
      TextBox& pane = *controls_.PaneBoxes[i];
      if (pane.Length() <= paneLengths_[i]) continue;
      pane.Select(paneLengths_[i], 0);
      pane.Insert(paneLengths_[i] == 0 ? stamp.substr(1) : stamp);
      pane.CaretToEnd();
    }
  }
  if (grew) overPending_ = false;
  for (int i = 0; i < 3; ++i) paneLengths_[i] = controls_.PaneBoxes[i]->Length();
}

void QsoAids::Refresh() {
  const ModemStateRecord& m = TheStation().Record();
  if (m.BlocksIn != blocksSeen_) {
    blocksSeen_ = m.BlocksIn;
    inputSeen_.restart();
  }
  const bool live = m.BlocksIn > 0 && inputSeen_.elapsed() < StaleInputMs;
  const unsigned peak = live ? CapturePeak(m, InputMeter::Blocks) : 0;
  const QString level = live ? InputLevelText(peak) : QString("IN -");
  if (InputLevel->text() != level) InputLevel->setText(level);
  // Red while any sample of the last second reached full scale.
  const QString look = peak >= InputMeter::FullScale - 1 ? "background: #d00000; color: white" : "";
  if (InputLevel->styleSheet() != look) InputLevel->setStyleSheet(look);

  if (m.Transmitting && !onAir_.isValid()) onAir_.start();
  if (!m.Transmitting) onAir_.invalidate();
  AirTime->setVisible(m.Transmitting);
  if (m.Transmitting) {
    const qint64 s = onAir_.elapsed() / 1000;
    AirTime->setText(QString("TX %1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0')));
  }
}
