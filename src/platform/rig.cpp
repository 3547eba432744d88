// SPDX-License-Identifier: GPL-3.0-or-later
// The installed rig line maker.
#include "platform/rig.h"

namespace {
RigLineMaker Maker = nullptr;
}

void SetRigLineMaker(RigLineMaker maker) { Maker = maker; }

std::unique_ptr<PttLine> MakeRigLine(int model, const std::string& port, int baud) {
  return Maker ? Maker(model, port, baud) : nullptr;
}
