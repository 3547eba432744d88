// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the window's program as File/Exit
// does; SIGPIPE is ignored.
#pragma once

class QWidget;

// From now on these signals are caught and kept until a window acts on it.
void CatchStopSignals();
// The last signal caught, or 0: the program then exits 128 + it.
int CaughtStopSignal();
// From now on a caught signal closes `window` (the main window, which
// releases the transmitter and closes the devices, or a message box shown
// before it) and ends the event loop, also that of a warning waiting for its
// OK. Checked every 100 ms on the UI thread.
void CloseOnStopSignals(QWidget& window);
