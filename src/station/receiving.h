// SPDX-License-Identifier: GPL-3.0-or-later
// The station's receiver (Station::Main) as the window's sync display
// reaches it.
#pragma once
#include "rx/receiver.h"
#include "rx/sync.h"

// A left click on the sync display.
void Image2MouseUp(MouseButton button, int x);
