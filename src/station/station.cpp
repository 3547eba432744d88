// SPDX-License-Identifier: GPL-3.0-or-later
// The program's station.
#include "station/station.h"

Station::Station() {
  Road.Place(Deep);
  Road.Place(Band);
}

void Station::ResetRecord() {
  record_ = ModemStateRecord{};
  ClearSampleArrays();
}

namespace {
Station Program;
}  // namespace

Station& TheStation() { return Program; }
