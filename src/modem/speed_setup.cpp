// SPDX-License-Identifier: GPL-3.0-or-later
// The speeds' setups, built once.
#include "modem/speed_setup.h"

#include "modem/windows.h"

void BuildSpeedSetup(const SpeedProfile& p, SpeedSetup& s) {
  s.Profile = p;
  s.SymbolLen = p.SymbolLen;
  s.HalfLen = s.SymbolLen / 2;
  BuildShapeWindow(p.Shape, s.SymbolLen, s.ShapeWindow);
  // Must follow BuildShapeWindow, whose finished envelope it reads.
  BuildToneWindow(s.ShapeWindow, s.HalfLen, s.ToneWindow);
  BuildInputWindow(s.SymbolLen, s.InputWindow);
}

namespace {
struct SpeedSetups {
  SpeedSetup s[SpeedCount];
  SpeedSetups() {
    for (size_t i = 0; i < SpeedCount; ++i) BuildSpeedSetup(SpeedProfiles[i], s[i]);
  }
};
}  // namespace

const SpeedSetup& SetupOfSpeed(size_t index) {
  // The first call builds all three speeds, and C++ makes concurrent first calls wait for it. Each
  // setup's windows take (8192 + 4096 + 8192) * 4 = 81920 bytes.
  static const SpeedSetups Setups;  // about 240 kB, built once
  return Setups.s[index];
}
