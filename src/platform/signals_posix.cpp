// SPDX-License-Identifier: GPL-3.0-or-later
// Stop signals on POSIX through sigaction.
#include <signal.h>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace {
const char* Pending = nullptr;  // the file a stop signal removes, for the handler

void RemovePendingAndDie(int signal) {
  if (Pending && Pending[0] != '\0') RemoveFileNow(Pending);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigaction(signal, &sa, nullptr);
  // The signal is blocked while its own handler runs, so this one stays pending and ends the
  // program when the handler returns.
  raise(signal);
}
}  // namespace

void HandleStopSignals(void (*handler)(int), SignalWaits waits) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = waits == SignalWaits::Resumed ? SA_RESTART : 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void RemoveOnStopSignals(const char* pending) {
  // Set before any handler is installed, so a signal arriving midway finds it; the handler reads
  // the buffer's text only when it runs.
  Pending = pending;
  struct sigaction sa {};
  sa.sa_handler = RemovePendingAndDie;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A null new action only reads the present one, so an ignored signal is not handled even for a
    // moment.
    sigaction(s, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(s, &sa, nullptr);
  }
}

void KeepBrokenPipesFromThisThread() {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // Threads started from this one afterwards inherit the blocked signal.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}
