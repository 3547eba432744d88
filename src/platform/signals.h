// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that ask a program to stop (SIGINT and SIGTERM; on POSIX also
// a closed terminal's SIGHUP and SIGQUIT), and the one a closed pipe raises.
#pragma once

// Whether a system call waiting when a stop signal comes (poll, read, a
// sleep) goes on afterwards or ends at once, failing with EINTR.
enum class SignalWaits { Resumed, Ended };

// Calls `handler` (which may only set flags) on each stop signal. A write to
// a closed pipe or socket then fails with EPIPE instead of ending the
// program: a rig daemon gone must never kill a keyed program.
void HandleStopSignals(void (*handler)(int), SignalWaits waits);

// While `pending` (a NUL-terminated buffer the caller keeps, "" for none)
// names a file, SIGINT, SIGTERM or SIGHUP removes that file, then ends the
// program as the signal would have. A signal ignored when this is called
// (nohup's choice) stays ignored.
void RemoveOnStopSignals(const char* pending);

// In the calling thread only: a write to a closed pipe fails with EPIPE
// instead of raising SIGPIPE.
void KeepBrokenPipesFromThisThread();
