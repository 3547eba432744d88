// SPDX-License-Identifier: GPL-3.0-or-later
// A canceller of steady carriers in a complex baseband: finds spectral lines
// that stay, and subtracts each one's tracked estimate from the samples.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace deep {
class CarrierNotch {
 public:
  // rate: samples/s of the baseband, 100..4000; low..high: Hz of it in which
  // carriers are looked for, inside +-rate / 2. Everything is allocated here.
  CarrierNotch(double rate, double low, double high);

  // Back to the state after construction: no carrier known.
  void Reset();
  // The samples with every carrier found so far taken out, in place.
  void Process(std::complex<float>* x, size_t n);

  // The latest Process started cancelling a carrier (what was heard before
  // may have been the carrier); its frequency in *hz (Hz).
  bool Started(double* hz) const;
  // The carriers the latest Process started taken out of the samples before
  // too, back to where each began: ring[i & (size - 1)] holds sample i,
  // `latest` is the last one that Process was handed; size a power of two.
  void TakeOutEarlier(std::complex<float>* ring, size_t size, uint64_t latest) const;
  // Carriers being cancelled now, and the frequency (Hz) and tracked
  // amplitude (of the input's units) of each.
  int Lines() const;
  double LineHz(int i) const;
  double LineAmplitude(int i) const;

 private:
  using cfloat = std::complex<float>;
  static constexpr int MostLines = 3;

  // One carrier as it is followed: amplitude, phase, frequency and the
  // frequency's rate of change, per sample.
  struct Line {
    bool On = false;
    bool Fresh = false;    // started in the latest Process
    double Amplitude = 0;  // of the input's units
    double Phase = 0, Step = 0, Chirp = 0;  // rad, rad/sample, rad/sample^2
    std::complex<double> Recent;  // the input at the line's phase, averaged over about 0.1 s
    unsigned Faded = 0;           // samples in a row that Recent has been well below Amplitude
  };
  // A line seen in the latest frame, waiting to be seen again.
  struct Candidate {
    double Bin = 0;   // fractional bin of the transform
    int Frames = 0;   // frames in a row it was seen in
  };

  const Line* Followed(int i) const;  // the i-th line being cancelled, null past the last
  void Analyse();  // a frame of the history: new lines found, started
  // The bin holds a line: nearly all the power around it, over the noise
  // floor, within a bin of it.
  bool Pure(int bin, double floor) const;
  float PowerAt(int bin) const { return power_[static_cast<unsigned>(bin + static_cast<int>(frame_)) % frame_]; }
  // A line near `bin` (fractional) followed from now on, when the latest
  // samples still hold it.
  void Start(double bin);

  const double rate_;
  const unsigned frame_;  // transform length, about 2 s: resolves a keyed tone's sidebands
  const unsigned hop_;    // samples between frames
  int low_ = 0, high_ = 0;  // bins watched, signed: bin b is b rate / frame_ Hz
  int side_ = 0;           // bins either side of a line that its purity is judged over
  std::vector<float> window_;   // Hann, frame_ points
  std::vector<cfloat> history_;  // the input before cancelling, a ring of frame_ samples
  std::vector<float> work_;      // transform, 1-based interleaved
  std::vector<float> power_;     // |X|^2 by bin
  std::vector<float> sorted_;    // for the floor's median
  uint64_t count_ = 0;           // samples processed since the reset
  Line lines_[MostLines];
  Candidate candidates_[MostLines * 2];
  int candidateCount_ = 0;
};
}  // namespace deep
