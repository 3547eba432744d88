// SPDX-License-Identifier: GPL-3.0-or-later
// Storage of the sample arrays.
#include "modem/modem_state.h"

#include <cfloat>
#include <cstring>

// The samples and the receiver's decisions come from double arithmetic rounded
// into float when stored; wider intermediates (the x87's 80-bit registers)
// give other samples, so such a build is refused.
static_assert(FLT_EVAL_METHOD == 0, "floating-point arithmetic must be in each type's own precision (on 32-bit x86: -msse2 -mfpmath=sse)");

int16_t TestWaves[45][MaxSymbolLen];
int16_t CwIdSamples[CwIdCapacity];

void ClearSampleArrays() {
  std::memset(TestWaves, 0, sizeof TestWaves);
  std::memset(CwIdSamples, 0, sizeof CwIdSamples);
}
