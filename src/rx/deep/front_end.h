// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's front end: the 8000/s input mixed down by the centre,
// low-pass filtered and decimated by 16 into a ring of complex baseband at 500/s.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rx/deep/carrier_notch.h"

namespace deep {
using cfloat = std::complex<float>;
constexpr double Pi = 3.14159265358979323846;
constexpr double InputRate = 8000;  // samples/s
constexpr unsigned Decimation = 16;
constexpr double BasebandRate = InputRate / Decimation;  // 500 samples/s

class FrontEnd {
 public:
  static constexpr unsigned FirHalf = 12 * Decimation;  // taps each side of the centre: the delay, input samples
  static constexpr unsigned FirTaps = 2 * FirHalf + 1;
  static constexpr unsigned MixerPeriod = 64000;  // samples: one period at any centre on the 1/8 Hz grid

  // centre: Hz mixed to 0 Hz, 100..3000, rounded to 1/8 Hz; ring: baseband
  // samples kept at least (a power of two is taken); carriers: Hz either
  // side of the centre, 0..200, in which steady carriers are taken out (0:
  // none), found in frames of `lineSeconds` (CarrierNotch).
  FrontEnd(double centre, unsigned ring, double carriers = 0, double lineSeconds = 2);
  void Reset();
  // One input sample; true when it completed a baseband sample, the newest in the ring.
  bool Push(int16_t sample);

  // Baseband samples produced since the reset; sample M is centred on input sample 16 M.
  uint64_t Count() const { return count_; }
  // Samples before this one do not count: they were heard again without a carrier.
  uint64_t First() const { return first_; }
  // The latest sample started the cancelling of a carrier (Hz from the centre in *hz),
  // which is then taken out of the ring's earlier samples too.
  bool CarrierStarted(double* hz) const { return cancelCarriers_ && notch_.Started(hz); }
  // The carriers being taken out (none when the front end takes out none).
  const CarrierNotch& Notch() const { return notch_; }
  // For hearing the ring again: Count() back to `first` (which becomes First()),
  // then up by one a call until it is where it was.
  void Rewind(uint64_t first) { count_ = first_ = first; }
  void Forward() { ++count_; }
  size_t Size() const { return ring_.size(); }
  // Baseband sample M, while Count() - Size() <= M < Count().
  const cfloat& At(uint64_t m) const { return ring_[m & (ring_.size() - 1)]; }
  // Sum of the taps squared: a baseband sample's noise power over the input's.
  double NoiseBandwidth() const { return noiseBandwidth_; }

 private:
  void Filter();

  // The taps and the mixer's period are alike in every front end: made once
  // and shared (the mixer alone is 512 kB).
  const float* fir_;              // low-pass taps at 8000/s, cut-off 250 Hz, unit DC gain
  const cfloat* mixer_;           // e^(-i 2 pi n / 64000), one period
  unsigned mixerStep_;            // centre in 1/8 Hz
  double noiseBandwidth_;
  std::vector<cfloat> history_;   // doubled ring of mixed samples
  std::vector<cfloat> ring_;      // baseband at 500/s, power-of-two length
  unsigned pos_ = 0, mixerPos_ = 0;
  uint64_t inputCount_ = 0, count_ = 0, first_ = 0;
  const bool cancelCarriers_;
  CarrierNotch notch_;
};

inline bool FrontEnd::Push(int16_t sample) {
  const cfloat mixed = static_cast<float>(sample) * mixer_[mixerPos_];
  mixerPos_ = (mixerPos_ + mixerStep_) % MixerPeriod;
  history_[pos_] = history_[pos_ + FirTaps] = mixed;
  pos_ = (pos_ + 1) % FirTaps;
  ++inputCount_;
  // Output M is centred on input 16 M: due once input 16 M + FirHalf is in.
  if (inputCount_ <= FirHalf || (inputCount_ - 1 - FirHalf) % Decimation != 0) return false;
  Filter();
  return true;
}
}  // namespace deep
