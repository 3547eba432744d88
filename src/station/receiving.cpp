// SPDX-License-Identifier: GPL-3.0-or-later
// The station's receiver.
#include "station/receiving.h"

#include "modem/modem_state.h"

void Image2MouseUp(MouseButton button, int x) {
  if (ModemState.Speed) Image2MouseUp(MainReceiver, *ModemState.Speed, button, x);
}
