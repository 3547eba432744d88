// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-ptt-guard MODEL PORT BAUD: the guardian of one hamlib rig line,
// started by the programs themselves; not meant to be run by hand.
#include <cstdio>
#include <cstdlib>

#include "platform/hamlib_rig.h"
#include "platform/rig_guardian.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("kemro-ptt-guard: started by kemro and kemro-cli only\n", stderr);
    return 2;
  }
  UseHamlibHere();
  const auto rig = MakeHamlibLine(std::atoi(argv[1]), argv[2], std::atoi(argv[3]));
  return RunRigGuardian(*rig, stdin, stdout);
}
