// SPDX-License-Identifier: GPL-3.0-or-later
// The speeds' setups, built once.
#include "modem/speed_setup.h"

#include "modem/windows.h"

namespace {
struct SpeedSetups {
  SpeedSetup s[SpeedCount];
  SpeedSetups() {
    for (size_t i = 0; i < SpeedCount; ++i) {
      SpeedSetup& u = s[i];
      u.Profile = SpeedProfiles[i];
      u.SymbolLen = u.Profile.SymbolLen;
      u.HalfLen = u.SymbolLen / 2;
      BuildShapeWindow(u.Profile.Shape, u.SymbolLen, u.ShapeWindow);
      BuildToneWindow(u.ShapeWindow, u.HalfLen, u.ToneWindow);
      BuildInputWindow(u.SymbolLen, u.InputWindow);
    }
  }
};
}  // namespace

const SpeedSetup& SetupOfSpeed(size_t index) {
  static const SpeedSetups Setups;  // about 240 kB, built once
  return Setups.s[index];
}
