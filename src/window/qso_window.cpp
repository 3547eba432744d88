// SPDX-License-Identifier: GPL-3.0-or-later
// The window's aids for a contact, attached to the described window without
// moving it.
#include "window/qso_window.h"

#include <QAction>
#include <QMenu>

#include "station/settings_file.h"
#include "station/tx_hold.h"

namespace {
void Remember(const char* key, const std::string& value) {
  ExtendedSettings.Set(key, value);
  SaveExtendedSettings();
}
}  // namespace

QsoAids::QsoAids(QObject* window, const QsoControls& controls) : QObject(window), controls_(controls) {
  QMenu* options = controls.Options;
  options->addSeparator();
  TxHoldItem = options->addAction("&Hold Tx Frequency");
  TxHoldItem->setCheckable(true);
  connect(TxHoldItem, &QAction::triggered, this, [](bool on) {
    SetTxHold(on);
    Remember(TxHoldKey, on ? "on" : "off");
  });
}

void QsoAids::Start() {
  const bool hold = ExtendedSettings.GetBool(TxHoldKey, false);
  SetTxHold(hold);
  TxHoldItem->setChecked(hold);
}
