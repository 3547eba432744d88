// SPDX-License-Identifier: GPL-3.0-or-later
// Symbol synthesis: two half-amplitude sines (one full-amplitude sine when the
// tones coincide), each starting at phase 0, times ShapeWindow, scaled to a
// 30000 peak and truncated toward zero.
#include "tx/synthesis.h"

#include <cmath>
#include <cstdint>

#include "modem/modem_state.h"
#include "modem/tables.h"

void RenderSymbol(const SpeedSetup& m, int16_t* out, int row, float fc) {
  const float* offsets = m.Profile.ToneOffsets;
  const TonePair& pair = PairTable[row];
  // Phase steps in radians per sample; 1.25e-4 is 1/8000.
  const float wa = static_cast<float>((fc + static_cast<double>(offsets[pair.First - 1])) * 6.2831852 * 1.25e-4);
  const float wb = static_cast<float>((fc + static_cast<double>(offsets[pair.Second - 1])) * 6.2831852 * 1.25e-4);
  for (unsigned i = 0; i < m.SymbolLen; ++i) {
    const float ta = static_cast<float>(0.5 * std::sin(i * static_cast<double>(wa)));
    float s = static_cast<float>(0.5 * std::sin(i * static_cast<double>(wb)) + ta);
    s = static_cast<float>(static_cast<double>(s) * m.ShapeWindow[i]);
    out[i] = static_cast<int16_t>(s * 30000.0);
  }
}

void BuildTestWaves(const SpeedSetup& s) {
  for (int row = 0; row < PairCount; ++row) RenderSymbol(s, TestWaves[row], row, 900.0f);
}
