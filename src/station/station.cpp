// SPDX-License-Identifier: GPL-3.0-or-later
// The program's station, and the names its parts go by in the engine.
#include "station/station.h"

#include "station/keying.h"
#include "station/receiving.h"

Station::Station() {
  Road.Place(Deep);
  Road.Place(Band);
}

namespace {
Station Program;
}  // namespace

Station& TheStation() { return Program; }
Ptt& StationPtt() { return Program.Keying; }

ReceiveRoad& StationRoad = Program.Road;
Receiver& MainReceiver = Program.Main;
ReceiveListeners& StationHeard = Program.Heard;
TransmitListeners& StationSent = Program.Sent;
