// SPDX-License-Identifier: GPL-3.0-or-later
// Mixer, low-pass filter and decimator of the deep receiver's front end.
#include "rx/deep/front_end.h"

#include <algorithm>
#include <cmath>

namespace deep {
namespace {
struct Tables {
  std::vector<float> Fir;
  std::vector<cfloat> Mixer;
  double NoiseBandwidth = 0;

  Tables() {
    // Blackman-windowed sinc, cut-off at the decimated Nyquist (250 Hz), unit DC gain.
    constexpr unsigned FirHalf = FrontEnd::FirHalf, FirTaps = FrontEnd::FirTaps;
    Fir.resize(FirTaps);
    double sum = 0, sum2 = 0;
    std::vector<double> h(FirTaps);
    for (unsigned j = 0; j < FirTaps; ++j) {
      const double t = static_cast<double>(j) - FirHalf;
      const double sinc = t == 0 ? 1 : std::sin(Pi * t / Decimation) / (Pi * t / Decimation);
      const double w = 0.42 - 0.5 * std::cos(2 * Pi * j / (FirTaps - 1)) + 0.08 * std::cos(4 * Pi * j / (FirTaps - 1));
      h[j] = sinc * w;
      sum += h[j];
    }
    for (unsigned j = 0; j < FirTaps; ++j) {
      Fir[j] = static_cast<float>(h[j] / sum);
      sum2 += (h[j] / sum) * (h[j] / sum);
    }
    NoiseBandwidth = sum2;
    Mixer.resize(FrontEnd::MixerPeriod);
    for (unsigned n = 0; n < Mixer.size(); ++n) {
      const double ph = -2 * Pi * n / 64000.0;
      Mixer[n] = cfloat(static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph)));
    }
  }
};

const Tables& Shared() {
  static const Tables tables;  // built by the first front end, on whichever thread
  return tables;
}
}  // namespace

FrontEnd::FrontEnd(double centre, unsigned ring, double carriers, double lineSeconds)
    : fir_(Shared().Fir.data()), mixer_(Shared().Mixer.data()), noiseBandwidth_(Shared().NoiseBandwidth),
      cancelCarriers_(carriers > 0), notch_(BasebandRate, -carriers, carriers, lineSeconds) {
  // The mixer repeats after 8000 samples at any whole-hertz centre; a
  // fractional centre is rounded to the nearest 1/8 Hz period of 64000.
  mixerStep_ = static_cast<unsigned>(std::lround(centre * 8));
  history_.resize(2 * FirTaps);
  unsigned size = 1;
  while (size < ring) size *= 2;
  ring_.resize(size);
  Reset();
}

void FrontEnd::Reset() {
  std::fill(history_.begin(), history_.end(), cfloat());
  std::fill(ring_.begin(), ring_.end(), cfloat());
  pos_ = mixerPos_ = 0;
  inputCount_ = count_ = first_ = 0;
  notch_.Reset();
}

void FrontEnd::Filter() {
  // history_[pos_ .. pos_ + FirTaps - 1] holds the last FirTaps samples, oldest first.
  const cfloat* x = &history_[pos_];
  float re = 0, im = 0;
  for (unsigned j = 0; j < FirTaps; ++j) {
    re += fir_[j] * x[j].real();
    im += fir_[j] * x[j].imag();
  }
  cfloat y(re, im);
  // Stages on the complex baseband (500/s, the centre at 0 Hz, the signal's
  // probes within +-250 Hz) go here, between the decimator and the ring.
  if (cancelCarriers_) notch_.Process(&y, 1);
  ring_[count_ & (ring_.size() - 1)] = y;
  if (cancelCarriers_) notch_.TakeOutEarlier(ring_.data(), ring_.size(), count_);
  ++count_;
}
}  // namespace deep
