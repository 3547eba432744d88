// SPDX-License-Identifier: GPL-3.0-or-later
// Measures tone amplitudes in rendered audio (Goertzel at 8000 samples/s).
#pragma once
#include <cmath>
#include <cstdint>

// Amplitude of the component at f Hz over n samples, divided by the mean of
// `weights` (the envelope) so that a steady sine of amplitude A reads A.
inline double ToneAmplitude(const int16_t* x, unsigned n, double f, const float* weights) {
  const double w = 2 * M_PI * f / 8000;
  double re = 0, im = 0, norm = 0;
  for (unsigned i = 0; i < n; ++i) {
    re += x[i] * std::cos(w * i);
    im -= x[i] * std::sin(w * i);
    norm += weights ? weights[i] : 1.0;
  }
  return 2 * std::hypot(re, im) / norm;
}
