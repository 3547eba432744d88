// hamlib behind the rig line: in-process rigs and the network rig (rigctld).
// Only the faces link this.
#pragma once
#include <vector>

#include "platform/rig.h"

// Installs hamlib as the rig line maker and silences its diagnostics; sets
// the C locale's numbers, which hamlib needs (after any toolkit set the locale).
void UseHamlib();
// hamlib's own list of rig models, by number.
std::vector<RigModel> HamlibRigModels();
