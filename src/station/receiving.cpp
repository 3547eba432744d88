// SPDX-License-Identifier: GPL-3.0-or-later
// The station's receiver.
#include "station/receiving.h"

#include "station/station.h"

// Forwards a sync display click to the main receiver; without a speed it does nothing.
void Image2MouseUp(MouseButton button, int x) {
  Station& station = TheStation();
  if (station.HasSpeed()) Image2MouseUp(station.Main, station.Speed(), button, x);
}
