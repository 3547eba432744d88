// SPDX-License-Identifier: GPL-3.0-or-later
// Carriers found in Hann-windowed frames of about 2 s, each followed by a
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
// Frames in a row (0.26 s apart) a line must be found in before it is
// followed: about 0.5 s more than the frame's 2 s.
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
// A line whose input over the last ~0.1 s, in phase with it, falls below
// this share of its tracked amplitude for 0.15 s has gone (a tuner-upper
// unkeyed) or been lost (moved or drifting faster than the loop follows):
// let go at once, rather than subtract a carrier that is not there and
// keep the one that is from being found again. A lone tone of a signal
// 10 dB under the carrier, in opposition, leaves about 0.5.
constexpr double ReleaseRatio = 0.3;
constexpr double RecentSeconds = 0.1, ReleaseSeconds = 0.15;
}  // namespace

CarrierNotch::CarrierNotch(double rate, double low, double high)
    : rate_(rate),
      frame_([rate] {
        unsigned n = 16;
        while (n < 2 * rate) n *= 2;
        return n;
      }()),
      hop_(frame_ / 8) {
  const double df = rate_ / frame_;
  side_ = static_cast<int>(std::lround(SideHz / df));
  // Bins whose whole neighbourhood lies inside the transform.
  const int edge = static_cast<int>(frame_ / 2) - side_ - 1;
  low_ = std::max(static_cast<int>(std::ceil(low / df)), -edge);
  high_ = std::min(static_cast<int>(std::floor(high / df)), edge);
  window_.resize(frame_);
  for (unsigned j = 0; j < frame_; ++j) window_[j] = static_cast<float>(0.5 - 0.5 * std::cos(2 * Pi * (j + 0.5) / frame_));
  history_.resize(frame_);
  work_.resize(2 * frame_ + 1);
  power_.resize(frame_);
  sorted_.resize(static_cast<size_t>(std::max(high_ - low_ + 1, 1)));
  Reset();
}

void CarrierNotch::Reset() {
  std::fill(history_.begin(), history_.end(), cfloat());
  count_ = 0;
  for (Line& l : lines_) l = Line();
  candidateCount_ = 0;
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
  const double recent = 1 / (RecentSeconds * rate_);
  const unsigned hold = static_cast<unsigned>(ReleaseSeconds * rate_);
  const double lowHz = low_ * rate_ / frame_, highHz = high_ * rate_ / frame_;  // a line drifting out is let go
  for (Line& l : lines_) l.Fresh = false;
  for (size_t i = 0; i < n; ++i) {
    history_[count_ % frame_] = x[i];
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
    if (count_ >= frame_ && count_ % hop_ == 0) Analyse();
  }
}

bool CarrierNotch::Pure(int bin, double floor) const {
  double line = 0, around = 0;
  for (int j = -side_; j <= side_; ++j) {
    const double v = PowerAt(bin + j) - floor;
    around += v;
    if (std::abs(j) <= 1) line += v;
  }
  // The rest's noise (2 side_ - 2 bins, each exponential: its standard
  // deviation the floor) may hide a keyed tone's sidebands: only a line
  // pure by three of those deviations to spare counts.
  return around - line + 3 * std::sqrt(2.0 * side_ - 2) * floor < (1 - Purity) * line;
}

void CarrierNotch::Analyse() {
  // The frame oldest first, conjugated: the transform's exponent is
  // positive, so a line at f Hz lands in bin f frame_ / rate.
  for (unsigned j = 0; j < frame_; ++j) {
    const cfloat v = history_[(count_ + j) % frame_] * window_[j];
    work_[2 * j + 1] = v.real();
    work_[2 * j + 2] = -v.imag();
  }
  FftForward(work_.data(), frame_);
  for (unsigned k = 0; k < frame_; ++k) power_[k] = work_[2 * k + 1] * work_[2 * k + 1] + work_[2 * k + 2] * work_[2 * k + 2];

  // The noise floor per bin: white noise's power in a bin is exponential,
  // its median ln 2 of its mean; the signal's few bins hardly move it.
  double total = 0;
  for (int b = low_; b <= high_; ++b) total += sorted_[static_cast<size_t>(b - low_)] = PowerAt(b);
  std::nth_element(sorted_.begin(), sorted_.begin() + sorted_.size() / 2, sorted_.end());
  const double floor = std::max(static_cast<double>(sorted_[sorted_.size() / 2]) / std::log(2.0), 1e-3);

  Candidate seen[MostLines * 2];
  int count = 0;
  const double df = rate_ / frame_;
  for (int b = low_; b <= high_ && count < MostLines * 2; ++b) {
    const double v = PowerAt(b);
    if (v < LineLevel * floor || v < LeastShare * total || v < PowerAt(b - 1) || v < PowerAt(b + 1)) continue;
    bool followed = false;
    for (const Line& l : lines_)
      followed = followed || (l.On && std::abs(l.Step * rate_ / (2 * Pi) / df - b) <= side_);
    if (followed || !Pure(b, floor)) continue;
    // The peak between bins, from the magnitudes of a Hann window's three.
    const double m0 = std::sqrt(PowerAt(b - 1)), m1 = std::sqrt(v), m2 = std::sqrt(PowerAt(b + 1));
    Candidate c{b + 2 * (m2 - m0) / (m0 + 2 * m1 + m2), 1};
    for (int j = 0; j < candidateCount_; ++j)
      if (std::abs(candidates_[j].Bin - c.Bin) <= 1.5) c.Frames = candidates_[j].Frames + 1;
    if (c.Frames >= SeenFrames) Start(c.Bin);
    else seen[count++] = c;
  }
  std::copy(seen, seen + count, candidates_);
  candidateCount_ = count;
}

void CarrierNotch::Start(double bin) {
  Line* free = std::find_if(std::begin(lines_), std::end(lines_), [](const Line& l) { return !l.On; });
  if (free == std::end(lines_)) return;
  // Sum of the history's samples from `from` (0: the oldest) for `len`,
  // turned back at `step` rad/sample so that a line at that frequency adds
  // up in phase as it stands at the next sample to come.
  auto sum = [&](double step, unsigned from, unsigned len) {
    std::complex<double> s;
    for (unsigned j = from; j < from + len; ++j)
      s += std::complex<double>(history_[(count_ + j) % frame_]) * std::polar(1.0, -step * (static_cast<double>(j) - frame_));
    return s / static_cast<double>(len);
  };
  double step = 2 * Pi * bin / frame_;
  // The frequency refined by the phase between the frame's halves.
  const unsigned half = frame_ / 2, quarter = frame_ / 4;
  step += std::arg(sum(step, half, half) * std::conj(sum(step, 0, half))) / half;
  // Its drift, from the frequency of each half by the phase between its
  // quarters: a carrier drifting faster than the loop takes up from
  // nothing is followed from its frequency and drift at the frame's end.
  const double early = std::arg(sum(step, quarter, quarter) * std::conj(sum(step, 0, quarter))) / quarter;
  const double late = std::arg(sum(step, 3 * quarter, quarter) * std::conj(sum(step, half, quarter))) / quarter;
  double chirp = (late - early) / half;  // rad/sample^2
  if (std::abs(chirp) * rate_ * rate_ / (2 * Pi) < LoopDrift) chirp = 0;
  const std::complex<double> latest = sum(step + chirp * (half - quarter / 2), frame_ - quarter, quarter),
                             whole = sum(step, 0, frame_);
  if (std::abs(latest) < StillThere * std::abs(whole)) return;
  *free = Line();
  free->On = free->Fresh = true;
  free->Amplitude = std::abs(latest);
  free->Phase = std::arg(latest);
  free->Step = step + chirp * half;
  free->Chirp = chirp;
  free->Recent = free->Amplitude;
}
}  // namespace deep
