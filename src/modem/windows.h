// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of a speed: the symbol envelope, the tone window and the input
// window; and the Morse ramp, the same at every speed.
#pragma once

#include "modem/speed.h"

// The symbol envelope of shape `kind` at sample k of n, 0..1: one raised
// cosine, or raised-cosine ramps of n / 5 with the middle two thirds flat
// (the ramps cut where the flat top begins and ends).
double SymbolEnvelope(ShapeKind kind, unsigned k, unsigned n);
// Its n samples, each rounded once to float.
void BuildShapeWindow(ShapeKind kind, unsigned n, float* out);
// Every second sample of the envelope, times 3: h samples.
void BuildToneWindow(const float* shape, unsigned h, float* out);
// n samples of the receive transform's window, scaling 16-bit samples to -1..1.
void BuildInputWindow(unsigned n, float* out);
// The 100 samples of the Morse keying's rising edge, 0..1.
void BuildCwRamp(float* out);
