// SPDX-License-Identifier: GPL-3.0-or-later
// Carriers found in Hann-windowed frames of 0.5 to 2 s, each followed by a
// third-order phase loop (phase, frequency, drift) and subtracted.
#include "rx/deep/carrier_notch.h"

#include <algorithm>
#include <cmath>

#include "rx/fft.h"

namespace deep {
namespace {
constexpr double Pi = 3.14159265358979323846;

// A bin that shows a line: this far over the noise floor per bin (20 dB;
// white noise alone passes it with a chance of e^-100).
constexpr double LineLevel = 100;
// ... and at least this share of all the power watched (-30 dB): a clean
// signal's 16-bit rounding repeats with its symbols and makes faint lines.
constexpr double LeastShare = 1e-3;
// ... and holding this share of the power, over the floor, within 6 Hz of
// it. A keyed tone dips to nothing at every symbol's edge: held for
// seconds (an idle tone at an over's start) it keeps at most 0.87 of its
// power in its own bin and the two beside it at 1 and 2 symbols/s (the
// rest in sidebands a symbol rate away), 0.67 at 4; a carrier 10 dB over a
// keyed signal keeps about 0.97, the signal's tones beside it taking the rest.
constexpr double Purity = 0.93;  // held to three of its noise's standard deviations (Pure)
constexpr double SideHz = 6;
// Frames in a row (an eighth of a frame apart) a line must be found in
// before it is followed: about a quarter of a frame more than the frame.
constexpr int SeenFrames = 3;
// The samples' latest quarter frame must hold the line at this share of its
// amplitude over the whole frame: a carrier that has just gone is not started.
constexpr double StillThere = 0.7;

// The loops, in Hz. Phase (with its frequency and drift, three poles at
// 1 - 2 pi LoopHz / rate: a steady drift leaves no standing error, and one
// that sets in is followed up to about 2 Hz a minute) and amplitude, both
// far below the symbol rate (0.98 to 3.9 symbols/s) so that a keyed tone
// under the carrier is left nearly whole: at 0.1 Hz the deep receiver lost
// a tone under a carrier at 1 symbol/s, at 0.04 its 1 % point moved 1.5 dB.
constexpr double LoopHz = 0.04, AmplitudeHz = 0.015;
// Hz/s: a line found drifting faster than this (6 Hz a minute) starts the
// loop with its drift as measured over the frame; the loop takes up 2 Hz a
// minute from none by itself. A keyed signal beside a steady carrier makes
// the measure read as much as 0.05 (taken, it moved the deep receiver's
// 1 % point under a carrier between two tones by 2 to 3 dB).
constexpr double LoopDrift = 0.1;
// s: the drift is measured over this much of the input, and only when the
// line has been there all along it (one keyed on just now is a tuner-up,
// steady). Its error grows as the length to the -2.5: over a 0.5 s frame
// a steady carrier at the noise's level in 2500 Hz read 0.5 Hz/s and
// more, and the loop set off from that lost the line again and again.
constexpr double DriftSeconds = 2;
// A line keyed on within the history (found on the shorter frame): in the
// history's earliest quarter under this share of its latest amplitude.
constexpr double KeyedShare = 0.5;
// A line whose input over the last ~0.1 s, in phase with it, falls below
// this share of its tracked amplitude for 0.15 s has gone (a tuner-upper
// unkeyed) or been lost (moved or drifting faster than the loop follows):
// let go at once, rather than subtract a carrier that is not there and
// keep the one that is from being found again. A lone tone of a signal
// 10 dB under the carrier, in opposition, leaves about 0.5. With the
// shorter frames both times shrink alike (to 0.025 and 0.04 s at 4
// symbols/s): the 0.25 s it took to let go were a symbol of a tone as
// strong as the carrier subtracted.
constexpr double ReleaseRatio = 0.3;
constexpr double RecentSeconds = 0.1, ReleaseSeconds = 0.15;  // with 2 s frames

// The least power of two of at least n (and 16).
unsigned PowerOfTwo(double n) {
  unsigned p = 16;
  while (p < n) p *= 2;
  return p;
}
}  // namespace

CarrierNotch::CarrierNotch(double rate, double low, double high, double seconds)
    : rate_(rate), span_(PowerOfTwo(std::max(seconds, DriftSeconds) * rate)) {
  const unsigned frame = PowerOfTwo(seconds * rate);
  finderCount_ = frame < span_ ? 2 : 1;
  for (int i = 0; i < finderCount_; ++i) {
    Finder& f = finders_[i];
    f.Frame = i == 0 ? span_ : frame;
    const double df = rate_ / f.Frame;
    f.Side = static_cast<int>(std::lround(SideHz / df));
    // Bins whose whole neighbourhood lies inside the transform.
    const int edge = static_cast<int>(f.Frame / 2) - f.Side - 1;
    f.Low = std::max(static_cast<int>(std::ceil(low / df)), -edge);
    f.High = std::min(static_cast<int>(std::floor(high / df)), edge);
    f.Window.resize(f.Frame);
    for (unsigned j = 0; j < f.Frame; ++j) f.Window[j] = static_cast<float>(0.5 - 0.5 * std::cos(2 * Pi * (j + 0.5) / f.Frame));
    f.Work.resize(2 * f.Frame + 1);
    f.Power.resize(f.Frame);
    f.Sorted.resize(static_cast<size_t>(std::max(f.High - f.Low + 1, 1)));
  }
  history_.resize(span_);
  Reset();
}

void CarrierNotch::Reset() {
  std::fill(history_.begin(), history_.end(), cfloat());
  count_ = 0;
  for (Line& l : lines_) l = Line();
  for (Finder& f : finders_) f.CandidateCount = 0;
}

void CarrierNotch::TakeOutEarlier(cfloat* ring, size_t size, uint64_t latest) const {
  const size_t block = static_cast<size_t>(rate_ / 4);  // 0.25 s
  for (const Line& l : lines_) {
    if (!l.On || !l.Fresh) continue;
    // Going back a block at a time while the block holds the line at half
    // its amplitude or more. Its phase is the next sample's: sample
    // latest - k was k + 1 steps before.
    const std::complex<double> back = std::polar(1.0, -l.Step);
    std::complex<double> unit = std::polar(1.0, l.Phase) * back;
    const uint64_t most = std::min<uint64_t>(size, latest + 1);
    for (uint64_t k = 0; k + block <= most; k += block) {
      std::complex<double> c, u = unit;
      for (uint64_t j = k; j < k + block; ++j, u *= back) c += std::complex<double>(ring[(latest - j) & (size - 1)]) * std::conj(u);
      if (c.real() / block < 0.5 * l.Amplitude) break;
      for (uint64_t j = k; j < k + block; ++j, unit *= back) ring[(latest - j) & (size - 1)] -= cfloat(l.Amplitude * unit);
    }
  }
}

bool CarrierNotch::Started(double* hz) const {
  for (const Line& l : lines_)
    if (l.On && l.Fresh) {
      *hz = l.Step * rate_ / (2 * Pi);
      return true;
    }
  return false;
}

int CarrierNotch::Lines() const {
  return static_cast<int>(std::count_if(std::begin(lines_), std::end(lines_), [](const Line& l) { return l.On; }));
}

const CarrierNotch::Line* CarrierNotch::Followed(int i) const {
  for (const Line& l : lines_)
    if (l.On && i-- == 0) return &l;
  return nullptr;
}

double CarrierNotch::LineHz(int i) const {
  const Line* l = Followed(i);
  return l ? l->Step * rate_ / (2 * Pi) : 0;
}

double CarrierNotch::LineAmplitude(int i) const {
  const Line* l = Followed(i);
  return l ? l->Amplitude : 0;
}

void CarrierNotch::Process(cfloat* x, size_t n) {
  const double p = 2 * Pi * LoopHz / rate_;
  const double k1 = 3 * p, k2 = 3 * p * p, k3 = p * p * p;
  const double mu = 2 * Pi * AmplitudeHz / rate_;
  const double shortest = static_cast<double>(finders_[finderCount_ - 1].Frame) / span_;  // the frames' length over 2 s
  const double recent = 1 / (RecentSeconds * shortest * rate_);
  const unsigned hold = static_cast<unsigned>(ReleaseSeconds * shortest * rate_);
  const Finder& whole = finders_[0];
  const double lowHz = whole.Low * rate_ / whole.Frame, highHz = whole.High * rate_ / whole.Frame;  // a line drifting out is let go
  for (Line& l : lines_) l.Fresh = false;
  for (size_t i = 0; i < n; ++i) {
    history_[count_ % span_] = x[i];
    std::complex<double> nco[MostLines], out = x[i];
    for (int j = 0; j < MostLines; ++j) {
      if (!lines_[j].On) continue;
      nco[j] = std::polar(1.0, lines_[j].Phase);
      out -= lines_[j].Amplitude * nco[j];
    }
    for (int j = 0; j < MostLines; ++j) {
      Line& l = lines_[j];
      if (!l.On) continue;
      // The residual at the line's phase: its real part is the amplitude's
      // error, its imaginary part (over the amplitude) the phase's.
      const std::complex<double> r = out * std::conj(nco[j]);
      l.Recent += recent * (r + l.Amplitude - l.Recent);
      l.Amplitude = std::max(l.Amplitude + mu * r.real(), 1e-9);
      const double e = std::clamp(r.imag() / l.Amplitude, -1.0, 1.0);
      l.Phase = std::remainder(l.Phase + l.Step + k1 * e, 2 * Pi);
      l.Step += l.Chirp + k2 * e;
      l.Chirp += k3 * e;
      l.Faded = l.Recent.real() < ReleaseRatio * l.Amplitude ? l.Faded + 1 : 0;
      const double hz = l.Step * rate_ / (2 * Pi);
      if (l.Faded > hold || hz < lowHz || hz > highHz) l.On = false;
    }
    x[i] = cfloat(static_cast<float>(out.real()), static_cast<float>(out.imag()));
    ++count_;
    for (int f = 0; f < finderCount_; ++f)
      if (count_ >= finders_[f].Frame && count_ % (finders_[f].Frame / 8) == 0) Analyse(finders_[f]);
  }
}

bool CarrierNotch::Pure(const Finder& f, int bin, double floor) const {
  double line = 0, around = 0;
  for (int j = -f.Side; j <= f.Side; ++j) {
    const double v = f.PowerAt(bin + j) - floor;
    around += v;
    if (std::abs(j) <= 1) line += v;
  }
  // The rest's noise (2 Side - 2 bins, each exponential: its standard
  // deviation the floor) may hide a keyed tone's sidebands: only a line
  // pure by three of those deviations to spare counts.
  return around - line + 3 * std::sqrt(2.0 * f.Side - 2) * floor < (1 - Purity) * line;
}

void CarrierNotch::Analyse(Finder& f) {
  // The latest frame oldest first, conjugated: the transform's exponent is
  // positive, so a line at x Hz lands in bin x Frame / rate.
  for (unsigned j = 0; j < f.Frame; ++j) {
    const cfloat v = history_[(count_ - f.Frame + j) % span_] * f.Window[j];
    f.Work[2 * j + 1] = v.real();
    f.Work[2 * j + 2] = -v.imag();
  }
  FftForward(f.Work.data(), f.Frame);
  for (unsigned k = 0; k < f.Frame; ++k) f.Power[k] = f.Work[2 * k + 1] * f.Work[2 * k + 1] + f.Work[2 * k + 2] * f.Work[2 * k + 2];

  // The noise floor per bin: white noise's power in a bin is exponential,
  // its median ln 2 of its mean; the signal's few bins hardly move it.
  double total = 0;
  for (int b = f.Low; b <= f.High; ++b) total += f.Sorted[static_cast<size_t>(b - f.Low)] = f.PowerAt(b);
  std::nth_element(f.Sorted.begin(), f.Sorted.begin() + f.Sorted.size() / 2, f.Sorted.end());
  const double floor = std::max(static_cast<double>(f.Sorted[f.Sorted.size() / 2]) / std::log(2.0), 1e-3);

  // A line found on a frame shorter than the history is measured again
  // once the history holds it whole: a keyed tone under a carrier sways a
  // short frame's estimate of its amplitude and frequency by as much as
  // the tone (the loops, far slower than the symbols, take seconds to
  // mend that).
  if (&f == &finders_[0])
    for (Line& l : lines_)
      if (l.On && !l.Whole && count_ - l.Measured >= span_ && !Measure(l.Step, span_, l)) l.Whole = true;

  Candidate seen[MostLines * 2];
  int count = 0;
  const double df = rate_ / f.Frame;
  for (int b = f.Low; b <= f.High && count < MostLines * 2; ++b) {
    const double v = f.PowerAt(b);
    if (v < LineLevel * floor || v < LeastShare * total || v < f.PowerAt(b - 1) || v < f.PowerAt(b + 1)) continue;
    bool followed = false;
    for (const Line& l : lines_)
      followed = followed || (l.On && std::abs(l.Step * rate_ / (2 * Pi) / df - b) <= f.Side);
    if (followed || !Pure(f, b, floor)) continue;
    // The peak between bins, from the magnitudes of a Hann window's three.
    const double m0 = std::sqrt(f.PowerAt(b - 1)), m1 = std::sqrt(v), m2 = std::sqrt(f.PowerAt(b + 1));
    Candidate c{b + 2 * (m2 - m0) / (m0 + 2 * m1 + m2), 1};
    for (int j = 0; j < f.CandidateCount; ++j)
      if (std::abs(f.Candidates[j].Bin - c.Bin) <= 1.5) c.Frames = f.Candidates[j].Frames + 1;
    if (c.Frames >= SeenFrames) Start(f, c.Bin);
    else seen[count++] = c;
  }
  std::copy(seen, seen + count, f.Candidates);
  f.CandidateCount = count;
}

void CarrierNotch::Start(const Finder& f, double bin) {
  Line* free = std::find_if(std::begin(lines_), std::end(lines_), [](const Line& l) { return !l.On; });
  if (free == std::end(lines_)) return;
  const double step = 2 * Pi * bin / f.Frame;
  // A line the shorter frame shows that the history held already (a line
  // there all along, a tone held for seconds) is the whole history's to find.
  if (&f != &finders_[0] &&
      (count_ < span_ || std::abs(Sum(step, 0, span_ / 4)) >= KeyedShare * std::abs(Sum(step, span_ - f.Frame / 4, f.Frame / 4))))
    return;
  Line l;
  if (!Measure(step, f.Frame, l)) return;
  l.On = l.Fresh = true;
  *free = l;
}

std::complex<double> CarrierNotch::Sum(double turn, unsigned first, unsigned n) const {
  std::complex<double> s;
  for (unsigned j = first; j < first + n; ++j)
    s += std::complex<double>(history_[(count_ + j) % span_]) * std::polar(1.0, -turn * (static_cast<double>(j) - span_));
  return s / static_cast<double>(n);
}

bool CarrierNotch::Measure(double step, unsigned len, Line& l) const {
  // The frequency refined by the phase between the stretch's halves.
  const unsigned from = span_ - len, half = len / 2, quarter = len / 4;
  step += std::arg(Sum(step, from + half, half) * std::conj(Sum(step, from, half))) / half;
  // Its drift, from the frequency of each half by the phase between its
  // quarters, over 2 s and more of input that held the line all along: a
  // carrier drifting faster than the loop takes up from nothing is followed
  // from its frequency and drift at the end.
  double chirp = 0;  // rad/sample^2
  const bool all = count_ >= len && std::abs(Sum(step, from, quarter)) >= StillThere * std::abs(Sum(step, span_ - quarter, quarter));
  if (all && len >= DriftSeconds * rate_) {
    const double early = std::arg(Sum(step, from + quarter, quarter) * std::conj(Sum(step, from, quarter))) / quarter;
    const double late = std::arg(Sum(step, from + 3 * quarter, quarter) * std::conj(Sum(step, from + half, quarter))) / quarter;
    chirp = (late - early) / half;
    if (std::abs(chirp) * rate_ * rate_ / (2 * Pi) < LoopDrift) chirp = 0;
  }
  const std::complex<double> latest = Sum(step + chirp * (half - quarter / 2), span_ - quarter, quarter),
                             whole = Sum(step, from, len);
  if (std::abs(latest) < StillThere * std::abs(whole)) return false;
  // A steady line there all along: its amplitude and phase from the whole
  // stretch, which a keyed tone under it sways the least.
  const std::complex<double> at = all && chirp == 0 ? whole : latest;
  l.Amplitude = std::abs(at);
  l.Phase = std::arg(at);
  l.Step = step + chirp * half;
  l.Chirp = chirp;
  l.Recent = l.Amplitude;
  l.Faded = 0;
  l.Measured = count_;
  l.Whole = len == span_;
  return true;
}
}  // namespace deep
