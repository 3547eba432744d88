// SPDX-License-Identifier: GPL-3.0-or-later
// The station's receiver: the one instance the window and kemro-cli show,
// drawing on the window's three canvases and writing its two panes, with its
// AFC moving the whole station's centre. It runs on the station's road.
#pragma once
#include "rx/receiver.h"
#include "rx/sync.h"

extern Receiver& MainReceiver;  // the station's (station/station.h)

// A left click on the sync display.
void Image2MouseUp(MouseButton button, int x);
