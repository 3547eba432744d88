// The signal only sets a flag; a timer of the window's acts on it, as
// nothing else may be done inside a signal handler.
#include "window/qt/stop_signals.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> StopRequested{false};
void RequestStop(int) { StopRequested = true; }
}  // namespace

void CatchStopSignals() {
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
}

void CloseOnStopSignals(QWidget& window) {
  auto* watch = new QTimer(&window);
  QObject::connect(watch, &QTimer::timeout, &window, [&window] {
    if (!StopRequested.exchange(false)) return;
    window.close();
    QCoreApplication::quit();
  });
  watch->start(100);
}
