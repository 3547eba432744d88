// SPDX-License-Identifier: GPL-3.0-or-later
// The signal only sets a flag; a timer of the window's acts on it, as
// nothing else may be done inside a signal handler.
#include "window/qt/stop_signals.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "platform/signals.h"

namespace {
std::atomic<bool> StopRequested{false};
std::atomic<int> Caught{0};
void RequestStop(int signal) {
  Caught = signal;
  StopRequested = true;
}
}  // namespace

void CatchStopSignals() { HandleStopSignals(RequestStop, SignalWaits::Resumed); }

int CaughtStopSignal() { return Caught.load(); }

void CloseOnStopSignals(QWidget& window) {
  auto* watch = new QTimer(&window);
  QObject::connect(watch, &QTimer::timeout, &window, [&window] {
    if (!StopRequested.exchange(false)) return;
    window.close();
    QCoreApplication::quit();
  });
  watch->start(100);
}
