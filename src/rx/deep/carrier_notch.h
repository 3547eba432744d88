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
  // carriers are looked for, inside +-rate / 2; seconds: 0.25..2, a line
  // keyed on is looked for in frames this long too (a power of two of
  // samples is taken), and found about that long after it began: two
  // symbols of a keyed signal resolve its tones' sidebands. Steady lines
  // are found over 2 s. Everything is allocated here.
  CarrierNotch(double rate, double low, double high, double seconds = 2);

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
    uint64_t Measured = 0;        // samples processed when it was last measured
    bool Whole = false;           // measured over the whole history
  };
  // A line seen in the latest frame, waiting to be seen again.
  struct Candidate {
    double Bin = 0;   // fractional bin of the transform
    int Frames = 0;   // frames in a row it was seen in
  };
  // Lines looked for in transforms of the latest Frame samples, every Frame / 8.
  struct Finder {
    unsigned Frame = 0;
    int Low = 0, High = 0;  // bins watched, signed: bin b is b rate / Frame Hz
    int Side = 0;           // bins either side of a line that its purity is judged over
    std::vector<float> Window;  // Hann, Frame points
    std::vector<float> Work;    // transform, 1-based interleaved
    std::vector<float> Power;   // |X|^2 by bin
    std::vector<float> Sorted;  // for the floor's median
    Candidate Candidates[MostLines * 2];
    int CandidateCount = 0;
    float PowerAt(int bin) const { return Power[static_cast<unsigned>(bin + static_cast<int>(Frame)) % Frame]; }
  };

  const Line* Followed(int i) const;  // the i-th line being cancelled, null past the last
  void Analyse(Finder& f);  // a frame of the history: new lines found, started
  // The bin holds a line: nearly all the power around it, over the noise
  // floor, within a bin of it.
  bool Pure(const Finder& f, int bin, double floor) const;
  // A line near `bin` (fractional) of f followed from now on, when the
  // latest samples still hold it (and, found on the shorter frame, the
  // history's earliest do not).
  void Start(const Finder& f, double bin);
  // Sum of the history's samples from `first` (0: the oldest) for `n`,
  // turned back at `turn` rad/sample so that a line at that frequency adds
  // up in phase as it stands at the next sample to come; over n.
  std::complex<double> Sum(double turn, unsigned first, unsigned n) const;
  // Amplitude, phase, frequency and drift of a line near `step` (rad/sample)
  // as the latest `len` samples of the history show it at the next sample,
  // into l; false when the stretch's latest quarter no longer holds it.
  bool Measure(double step, unsigned len, Line& l) const;

  const double rate_;
  const unsigned span_;  // samples of input kept, at least 2 s: resolves a keyed tone's sidebands, measures a drift
  // Over the whole history, and over a shorter latest frame (when one was
  // asked for) for lines keyed on since the history began.
  Finder finders_[2];
  int finderCount_ = 1;
  std::vector<cfloat> history_;  // the input before cancelling, a ring of span_ samples
  uint64_t count_ = 0;           // samples processed since the reset
  Line lines_[MostLines];
};
}  // namespace deep
