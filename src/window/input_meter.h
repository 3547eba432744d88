// SPDX-License-Identifier: GPL-3.0-or-later
// The input level meter's reading, as the status bar and the set-up guide
// show it: the peak of the last second of captured audio.
#pragma once
#include <QString>

namespace InputMeter {
constexpr unsigned Blocks = 4;     // capture blocks: 1.02 s at 8000 samples/s
constexpr unsigned FullScale = 32768;
constexpr int RefreshMs = 250;
}  // namespace InputMeter

// The meter's text for a peak magnitude (0..32768): "IN -12 dBFS", "IN -inf
// dBFS" for digital silence.
QString InputLevelText(unsigned peak);
