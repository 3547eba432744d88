// The station's receiver: the one instance the window and kemro-cli show,
// drawing on the window's three canvases and writing its two panes, with its
// AFC moving the whole station's centre.
#pragma once
#include "rx/receiver.h"
#include "rx/sync.h"

extern Receiver MainReceiver;

// Timer1 tick: one symbol's processing when AudioArrived is set and
// BlocksPerSymbol captured blocks wait; otherwise nothing at all. Returns
// whether the receiver ran.
bool Timer1Timer();

// A left click on the sync display.
void Image2MouseUp(MouseButton button, int x);
