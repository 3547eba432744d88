// SPDX-License-Identifier: GPL-3.0-or-later
// Stop signals on Windows: the C runtime's SIGINT (Ctrl+C), SIGBREAK
// (Ctrl+Break, a closed console) and SIGTERM. The runtime puts a signal back
// to its default before calling the handler, so each handler puts itself
// back; a wait is not interrupted, and there is no SIGPIPE.
#include <csignal>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace {
void (*StopHandler)(int) = nullptr;
const char* Pending = nullptr;  // the file a stop signal removes, for the handler
constexpr int StopSignals[] = {SIGINT, SIGBREAK, SIGTERM};

void OnStop(int signal) {
  std::signal(signal, OnStop);
  StopHandler(signal);
}

void RemovePendingAndDie(int signal) {
  if (Pending && Pending[0] != '\0') RemoveFileNow(Pending);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

void HandleStopSignals(void (*handler)(int), SignalWaits) {
  StopHandler = handler;
  for (int s : StopSignals) std::signal(s, OnStop);
}

void RemoveOnStopSignals(const char* pending) {
  Pending = pending;
  for (int s : StopSignals) {
    const auto old = std::signal(s, RemovePendingAndDie);
    if (old == SIG_IGN) std::signal(s, SIG_IGN);
  }
}

void KeepBrokenPipesFromThisThread() {}
