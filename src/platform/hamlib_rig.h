// SPDX-License-Identifier: GPL-3.0-or-later
// hamlib behind the rig line: in-process rigs and the network rig (rigctld).
// Only the faces link this.
#pragma once
#include <vector>

#include "platform/rig.h"

// Installs hamlib as the rig line maker, each rig held by a guardian
// process (found beside the program, or where it is installed,
// libexec/kemro);
// silences hamlib's diagnostics and sets the C locale's numbers, which
// hamlib needs (after any toolkit set the locale).
void UseHamlib();
// The same for hamlib used in this process only: the guardian itself.
void UseHamlibHere();
// A rig keyed by CAT through hamlib in this process, not yet open.
std::unique_ptr<PttLine> MakeHamlibLine(int model, const std::string& port, int baud);
// hamlib's own list of rig models, by number.
std::vector<RigModel> HamlibRigModels();
