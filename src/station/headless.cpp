// SPDX-License-Identifier: GPL-3.0-or-later
// Headless start-up.
#include "station/headless.h"

#include "station/speed.h"

// The centre is set after StartModem, so a given value replaces the start-up one.
void StartEngine(size_t speedIndex, std::optional<unsigned> centre) {
  StartModem(speedIndex);
  if (centre) SetCentreFrequency(*centre);
}
