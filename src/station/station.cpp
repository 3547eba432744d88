// SPDX-License-Identifier: GPL-3.0-or-later
// The program's station, and its PTT by the name the plain calls use.
#include "station/station.h"

#include "station/keying.h"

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
Ptt& StationPtt() { return Program.Keying; }
