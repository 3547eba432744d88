// SIGINT and SIGTERM end the window's program as File/Exit does.
#pragma once

class QWidget;

// From now on either signal is caught and kept until a window acts on it.
void CatchStopSignals();
// From now on a caught signal closes `window` (which releases the
// transmitter and closes the devices) and ends the event loop, also that of
// a warning waiting for its OK. Checked every 100 ms on the UI thread.
void CloseOnStopSignals(QWidget& window);
