// SPDX-License-Identifier: GPL-3.0-or-later
// The window's aids for a contact, attached to the described window without
// moving it.
#include "window/qso_window.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <cmath>

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "station/settings_file.h"
#include "station/tx_hold.h"
#include "window/status_bar.h"

namespace {
void Remember(const char* key, const std::string& value) {
  ExtendedSettings.Set(key, value);
  SaveExtendedSettings();
}

constexpr unsigned FullScale = 32768;
constexpr int StaleInputMs = 1500;  // no block for this long: no input to measure
}  // namespace

QString InputLevelText(unsigned peak) {
  if (peak == 0) return "IN -inf dBFS";
  return QString("IN %1 dBFS").arg(std::lround(20 * std::log10(static_cast<double>(peak) / FullScale)));
}

QsoAids::QsoAids(QObject* window, const QsoControls& controls) : QObject(window), controls_(controls) {
  QMenu* options = controls.Options;
  options->addSeparator();
  TxHoldItem = options->addAction("&Hold Tx Frequency");
  TxHoldItem->setCheckable(true);
  connect(TxHoldItem, &QAction::triggered, this, [](bool on) {
    SetTxHold(on);
    Remember(TxHoldKey, on ? "on" : "off");
  });

  InputLevel = controls.Bar->AddLabel("Input level", "The input's peak over the last second in dB below full scale; red while it clips");
  AirTime = controls.Bar->AddLabel("Time on air", "Minutes and seconds since this transmission began");
  AirTime->hide();
  connect(&refresh_, &QTimer::timeout, this, &QsoAids::Refresh);
  refresh_.start(RefreshMs);
  inputSeen_.start();
}

void QsoAids::Start() {
  const bool hold = ExtendedSettings.GetBool(TxHoldKey, false);
  SetTxHold(hold);
  TxHoldItem->setChecked(hold);
  Refresh();
}

void QsoAids::Refresh() {
  const ModemStateRecord& m = ModemState;
  if (m.BlocksIn != blocksSeen_) {
    blocksSeen_ = m.BlocksIn;
    inputSeen_.restart();
  }
  const bool live = m.BlocksIn > 0 && inputSeen_.elapsed() < StaleInputMs;
  const unsigned peak = live ? CapturePeak(MeterBlocks) : 0;
  const QString level = live ? InputLevelText(peak) : QString("IN -");
  if (InputLevel->text() != level) InputLevel->setText(level);
  // Red while any sample of the last second reached full scale.
  const QString look = peak >= FullScale - 1 ? "background: #d00000; color: white" : "";
  if (InputLevel->styleSheet() != look) InputLevel->setStyleSheet(look);

  if (m.Transmitting && !onAir_.isValid()) onAir_.start();
  if (!m.Transmitting) onAir_.invalidate();
  AirTime->setVisible(m.Transmitting);
  if (m.Transmitting) {
    const qint64 s = onAir_.elapsed() / 1000;
    AirTime->setText(QString("TX %1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0')));
  }
}
