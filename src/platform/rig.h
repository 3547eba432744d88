// SPDX-License-Identifier: GPL-3.0-or-later
// Rig control as a PTT line. hamlib itself is linked into the faces only:
// each installs its maker at start-up (UseHamlib), and without one no rig
// line can be made.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ptt_line.h"

// hamlib's network rig: a rigctld at "host:port".
constexpr int NetworkRigModel = 2;
// hamlib's dummy rig, which answers everything in memory.
constexpr int DummyRigModel = 1;

struct RigModel {
  int Number;
  std::string Maker, Name;
};

// The rig of `model` on `port` (a device path, or host:port for the network
// rig) at `baud` (0: the rig's own speed), keyed by CAT. Not yet open.
using RigLineMaker = std::unique_ptr<PttLine> (*)(int model, const std::string& port, int baud);
void SetRigLineMaker(RigLineMaker maker);
// Null when no maker is installed.
std::unique_ptr<PttLine> MakeRigLine(int model, const std::string& port, int baud);
