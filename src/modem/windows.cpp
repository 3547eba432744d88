// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of a speed. Every value is evaluated in double and rounded once
// to float when stored; 6.2831852 stands for 2 pi.
#include "modem/windows.h"

#include <cmath>


namespace {
constexpr double TwoPi = 6.2831852;

// One raised-cosine cycle over `period` samples, evaluated at k.
double RaisedCosine(unsigned k, unsigned period) { return (1.0 - std::cos(k * TwoPi / period)) * 0.5; }
}  // namespace

void BuildCwRamp(float* out) {
  for (unsigned i = 0; i < 100; ++i)
    out[i] = static_cast<float>((1.0 - std::cos((i + 1) * TwoPi * 0.005)) * 0.5);
}

double SymbolEnvelope(ShapeKind kind, unsigned k, unsigned n) {
  if (kind == ShapeKind::RaisedCosine) return RaisedCosine(k, n);
  if (k >= n / 6 && k <= 5 * n / 6) return 1;
  // Rise and fall of one cycle of 2P samples, the falling half at the end of
  // the symbol. The small steps where the flat top meets the ramps belong to
  // the envelope.
  const unsigned p = n / 5;
  return RaisedCosine(k < n / 6 ? k : k - 3 * n / 5, 2 * p);
}

void BuildShapeWindow(ShapeKind kind, unsigned n, float* out) {
  for (unsigned k = 0; k < n; ++k) out[k] = static_cast<float>(SymbolEnvelope(kind, k, n));
}

void BuildToneWindow(const float* shape, unsigned h, float* out) {
  for (unsigned k = 0; k < h; ++k) out[k] = static_cast<float>(3.0 * shape[2 * k]);
}

void BuildInputWindow(unsigned n, float* out) {
  const unsigned h = n / 2, q = n / 4;
  const double scale = 1.0 / 32768;  // 16-bit samples to -1..1
  auto w = [&](unsigned k) { return static_cast<float>((1.0 - std::cos(k * TwoPi / h)) * 0.5 * scale); };
  for (unsigned j = 0; j + 2 <= q; ++j) out[j] = w(j + 1);
  for (unsigned j = q - 1; j <= 3 * q - 2; ++j) out[j] = static_cast<float>(scale);
  for (unsigned j = 3 * q - 1; j < n; ++j) out[j] = w(j + 1 - h);
}

