// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's blind search and lock.
#include "rx/deep/acquisition.h"

#include <algorithm>
#include <cmath>

#include "modem/tables.h"
#include "rx/deep/frequency_loop.h"
#include "rx/fft.h"

namespace deep {
namespace {
// The tone comb's score over the spectrum's noise per bin that shows a signal.
constexpr double CombLevel = 12;
// A tone position's power over the spectrum's noise per bin that shows
// signal there (noise alone, averaged, stays below it), and over the power
// a tone step either side, whose keying and fading spread reach it at
// -20 dB and less.
constexpr double FillLevel = 6, Spread = 0.05;
// ... and over this share of the comb's strongest tone position (-30 dB):
// on a clean signal the noise is 16-bit rounding, far under the keying's
// own skirts a tone step and more from its tones.
constexpr double FillShare = 1e-3;
// For this long after a signal was lost (a fade, the other side's over) the
// search looks within NearSpan of where it was: across the whole span, noise
// at the copy limit too often fits somewhere.
constexpr double NearSeconds = 20, NearSpan = 20;  // s, Hz
// In units of N0 of a matched filter's energy: on noise the best of 45
// patterns averages about 4, a signal at the copy limit about 20.
constexpr double OpenLevel = 9.5;  // averaged best finger, and the acquisition's fit
constexpr double PeakRatio = 1.3;  // best finger over the median finger
constexpr double AcquireEvidence = 100;  // best finger times the symbols waited for
// A transmission opens with idle symbols, and a lone tone reads as idle, or
// as the lone tone one step either side at an offset one step away: the
// acquisition prefers idle by this much (N0), and by 5 %.
constexpr double IdleBonus = 6;
// The timing search's coarse steps of L / 128 either side of its start:
// +-L / 16 at the acquisition.
constexpr int AcquireSteps = 8;
// Summed evidence (N0) that settles a lock against the comb a tone step to
// one side, or moves it there. A symbol with a tone at that end of the band
// gives the tone's energy (10 to 25 near the copy limit, thousands on a
// strong signal), any other next to nothing: its tones are in both combs.
constexpr double SettleEvidence = 12;
constexpr int IdleRun = 3;  // idle symbols in a row that settle it

// Search order that keeps ties at the timing found so far: 0, +1, -1, +2, ...
int Order(int i) { return i % 2 ? (i + 1) / 2 : -i / 2; }
}  // namespace

Acquisition::Acquisition(const FrontEnd& in, const FilterBank& bank, Detector& detector, double span)
    : in_(in), bank_(bank), detector_(detector), searchSpan_(std::clamp(span, 1.0, MaxSearchSpan)),
      spectrumLen_(8 * bank.SymbolLen2()), spectrum_(spectrumLen_), fftWork_(2 * spectrumLen_ + 1) {
  Reset();
}

void Acquisition::Reset() {
  std::fill(spectrum_.begin(), spectrum_.end(), 0.0f);
  std::fill(fingerScore_, fingerScore_ + Fingers, 0.0);
  searchWindows_ = heardWindows_ = 0;
  haveTracked_ = false;
  tracked_ = 0;
  lostAt_ = 0;
  aliasEvidence_[0] = aliasEvidence_[1] = 0;
  idleRun_ = 0;
  settled_ = false;
}

void Acquisition::UpdateSpectrum() {
  // A Hann-windowed symbol's length of baseband, zero-padded 8 times.
  const unsigned n = spectrumLen_, len = bank_.SymbolLen2();
  std::fill(fftWork_.begin(), fftWork_.end(), 0.0f);
  for (unsigned m = 0; m < len; ++m) {
    const float w = static_cast<float>(0.5 - 0.5 * std::cos(2 * Pi * (m + 0.5) / len));
    const cfloat y = in_.At(in_.Count() - len + m) * w;
    fftWork_[2 * m + 1] = y.real();
    fftWork_[2 * m + 2] = y.imag();
  }
  FftForward(fftWork_.data(), n);
  // The transform's exponent is positive: frequency f sits in bin -f N / 500.
  for (unsigned j = 0; j < n; ++j) {
    const unsigned bin = (n + n / 2 - j) % n;  // spectrum_[j] is (j - N/2) 500 / N Hz
    const float p = fftWork_[2 * bin + 1] * fftWork_[2 * bin + 1] + fftWork_[2 * bin + 2] * fftWork_[2 * bin + 2];
    spectrum_[j] += 0.125f * (p - spectrum_[j]);
  }
}

bool Acquisition::SearchNear() const {
  return haveTracked_ && in_.Count() - lostAt_ < NearSeconds * BasebandRate;
}

double Acquisition::SpectrumNoise() const {
  // The quietest of eight stretches across the flat part of the front
  // end's passband (+-180 Hz): the signal, a neighbour or a carrier beside
  // it fill some of them, the probes of a window at the offset guessed
  // last (a neighbour's) may sit on the signal itself.
  constexpr int Stretches = 8;
  constexpr double Flat = 180;  // Hz
  const unsigned n = spectrumLen_;
  const double df = BasebandRate / n;
  const int first = static_cast<int>(std::ceil(n / 2.0 - Flat / df)), width = static_cast<int>(2 * Flat / df) / Stretches;
  double quietest = 1e300;
  for (int k = 0; k < Stretches; ++k) {
    double sum = 0;
    for (int j = first + k * width; j < first + (k + 1) * width; ++j) sum += spectrum_[j];
    quietest = std::min(quietest, sum / width);
  }
  return quietest;
}

bool Acquisition::Strays(double from, double to, double noise) const {
  // A comb moved off a tone-step alias onto the signal keeps the signal's
  // tones the first comb held and gains the rest, or nothing (a run of
  // idle, a fade), perhaps its idle tone past empty positions. One moved
  // onto another station beside the band leaves the signal's tones behind,
  // or crosses the empty gap between onto tones that go on past the comb.
  const double reach = bank_.ToneHz(Tones - 1) + bank_.Spacing() / 2;  // Hz from a comb's centre within it
  double strongest = 0;
  for (int k = 0; k < Tones; ++k) strongest = std::max(strongest, SpectrumAt(bank_.ToneHz(k) + from));
  auto filled = [&](double f) {
    const double e = SpectrumAt(f);
    return e >= FillLevel * noise && e >= FillShare * strongest &&
           e >= Spread * std::max(SpectrumAt(f - bank_.Spacing()), SpectrumAt(f + bank_.Spacing()));
  };
  bool gap = false;
  for (int i = 0; i < Tones; ++i) {
    const int k = to > from ? i : Tones - 1 - i;  // outwards in the direction of the move
    if (std::abs(bank_.ToneHz(k) + from - to) > reach && filled(bank_.ToneHz(k) + from)) return true;
    const double p = bank_.ToneHz(k) + to;
    if (std::abs(p - from) <= reach) continue;
    if (filled(p) && gap && filled(bank_.ToneHz(to > from ? Above : Below) + to)) return true;
    gap = gap || !filled(p);
  }
  return false;
}

double Acquisition::SpectrumAt(double f) const {
  const unsigned n = spectrumLen_;
  const double x = f / (BasebandRate / n) + n / 2.0;
  const unsigned j = static_cast<unsigned>(x);
  return spectrum_[j] + (x - j) * (spectrum_[j + 1] - spectrum_[j]);
}

double Acquisition::SpectrumOffset() const {
  const unsigned n = spectrumLen_;
  const double df = BasebandRate / n;
  auto at = [&](double f) { return SpectrumAt(f); };
  // Nine tones, minus the positions one step outside weighted so that noise
  // alone scores zero: a comb one step off loses an end tone and gains an
  // outside position.
  auto score = [&](double g) {
    double s = 0;
    for (int k = 0; k < Tones; ++k) s += at(bank_.ToneHz(k) + g);
    return s - 4.5 * (at(bank_.ToneHz(Below) + g) + at(bank_.ToneHz(Above) + g));
  };
  // The signal nearest where it looks, of those clearly there, rather than
  // the strongest: another station or a carrier within the span may be far
  // stronger. Noise alone scatters the score by about 2 bins' noise power.
  const double noise = SpectrumNoise();
  const double step = df / 2, around = SearchNear() ? tracked_ : 0;
  const int steps = static_cast<int>((SearchNear() ? std::min(NearSpan, searchSpan_) : searchSpan_) / step);
  const double clear = CombLevel * noise;
  double best = -1e300, bestG = 0, prev = 0, next = 0;
  bool near = false;
  for (int j = 0; j <= 2 * steps && !near; ++j) {  // outwards: a tie goes to the one nearer where it looks
    const double s = score(around + Order(j) * step);
    near = noise > 0 && s > clear;
    if (s > best || near) best = s, bestG = around + Order(j) * step;
  }
  // From where it shows, to the comb's best within half the band either
  // side, until that stays: a comb whole tone steps off still holds some of
  // the signal's tones; but not onto a neighbour beside the band.
  const int half = static_cast<int>(std::lround((Tones - 1) / 2 * bank_.Spacing() / step));
  // Where it shows, first aligned on the tones it overlaps (the best within
  // half a step): over little noise a comb between the signal's tones shows
  // already on their skirts, and would take those for signal of its own.
  if (near) {
    const double first = bestG;
    for (int j = -half / 8; j <= half / 8; ++j) {
      const double g = first + j * step, s = score(g);
      if (std::abs(g - around) <= steps * step && s > best) best = s, bestG = g;
    }
  }
  const double shown = bestG;
  for (double from = bestG - 1; near && from != bestG;) {
    from = bestG;
    for (int j = -half; j <= half; ++j) {
      const double g = from + j * step;
      if (std::abs(g - around) > steps * step) continue;
      const double s = score(g);
      if (s > best && !Strays(shown, g, noise)) best = s, bestG = g;
    }
  }
  prev = score(bestG - step);
  next = score(bestG + step);
  const double den = prev - 2 * best + next;
  return den < 0 ? bestG + 0.5 * (prev - next) / den * step : bestG;
}

bool Acquisition::Step(uint64_t windowStart, double& offset, Lock& lock) {
  const unsigned len = bank_.SymbolLen2(), step = len / Fingers;
  Window w;
  const unsigned finger = static_cast<unsigned>(windowStart / step) % Fingers;
  if (finger == 0) offset = SpectrumOffset();
  bank_.Correlate(in_, static_cast<double>(windowStart) * Decimation, offset, w);
  detector_.UpdateNoise(w, searchWindows_ == 0 ? 1 : 1 / (4.0 * Fingers));
  const double noise = detector_.Noise();
  const double e = noise > 1e-12 ? bank_.BestEnergy(w.Whole, false) / noise : 0;
  fingerScore_[finger] += (e - fingerScore_[finger]) / 2;
  if (++searchWindows_ < 3 * Fingers) return false;

  const int best = static_cast<int>(std::max_element(fingerScore_, fingerScore_ + Fingers) - fingerScore_);
  if (fingerScore_[best] < OpenLevel) {  // no signal
    heardWindows_ = 0;
    return false;
  }
  // A weak signal is given more symbols before the fit: those it waited for
  // are decided from the ring once it is locked.
  const double wait = std::clamp(std::ceil(AcquireEvidence / fingerScore_[best]), 1.0, AcquireSymbols - 2.0);
  // Then a fit four times a symbol until one holds, once the symbol
  // boundaries are clear: long runs of one lone tone (idle) under the
  // flat-topped envelopes give no timing.
  if (++heardWindows_ < wait * Fingers || heardWindows_ % (Fingers / 4) != 0) return false;
  double sorted[Fingers];
  std::copy(fingerScore_, fingerScore_ + Fingers, sorted);
  std::nth_element(sorted, sorted + Fingers / 2, sorted + Fingers);
  if (fingerScore_[best] < PeakRatio * sorted[Fingers / 2]) return false;
  // Between the best finger and its neighbours (circular), as a fraction of a step.
  const double a = fingerScore_[(best + Fingers - 1) % Fingers], b = fingerScore_[best],
               c = fingerScore_[(best + 1) % Fingers];
  const double den = a - 2 * b + c;
  const double frac = den < 0 ? 0.5 * (a - c) / den : 0;
  // The latest start of that phase whose symbol, moved by the timing
  // search's reach, lies wholly in the ring.
  const double phase = std::fmod((best + frac) * step + len, len);  // decimated samples
  const double reach = AcquireSteps * Coarse() / Decimation;
  double start = std::floor((static_cast<double>(in_.Count() - len) - reach - phase) / len) * len + phase;
  // The finger scores lag the signal by about three symbols.
  return Acquire(start * Decimation, static_cast<int>(heardWindows_ / Fingers) + 3, offset, lock);
}

void Acquisition::Lost(double offset) {
  tracked_ = std::clamp(offset, -searchSpan_, searchSpan_);
  lostAt_ = in_.Count();
  std::fill(fingerScore_, fingerScore_ + Fingers, 0.0);
  searchWindows_ = heardWindows_ = 0;
}

double Acquisition::Fit(const Window* w, int count, int turn, bool coherent) const {
  double score = 0;
  for (int s = 0; s < count; ++s) {
    cfloat c[Tones];
    bank_.Turn(w[s].Whole, turn, c);
    score += bank_.BestEnergy(c, coherent, IdleBonus * detector_.Noise()) - std::norm(w[s].Whole[Below]) -
             std::norm(w[s].Whole[Above]);
  }
  return count > 0 ? score / count : -1e300;
}

double Acquisition::Timing(double latest, int symbols, double offset, double around, int steps, double& score) const {
  Window w[AcquireSymbols];
  const double coarse = Coarse(), len = bank_.SymbolLen();
  const int between = static_cast<int>(coarse / bank_.TurnStep() / 2);  // turns halfway to the next coarse step
  // The same symbols at every shift: a window moved out of the ring would
  // change what the fit averages.
  const double reach = steps * coarse;
  while (symbols > 0 && !bank_.Available(in_, latest + around + reach)) latest -= len, --symbols;
  while (symbols > 0 && !bank_.Available(in_, latest - (symbols - 1) * len + around - reach)) --symbols;
  double best = around;
  score = -1e300;
  for (int i = 0; i <= 2 * steps; ++i) {
    const double shift = around + Order(i) * coarse;
    const int used = bank_.CorrelateSymbols(in_, latest, symbols, offset, shift, w);
    for (int j = 0; j <= 2 * between; ++j) {
      const double fit = Fit(w, used, Order(j), true);
      if (fit > score) score = fit, best = shift + Order(j) * bank_.TurnStep();
    }
  }
  return best;
}

bool Acquisition::Acquire(double latest, int most, double offset, Lock& lock) {
  // On the last `most` symbols (at most AcquireSymbols): the frequency
  // (around the spectrum's estimate and the last tracked one, and whole tone
  // steps from them) and the start within the symbol on the timing-tolerant
  // metric; then the timing (Timing).
  constexpr int FineFreq = 2;
  const double len = bank_.SymbolLen();
  Window w[AcquireSymbols];
  int symbols = 0;
  while (symbols < std::min(most, AcquireSymbols) && bank_.Available(in_, latest - symbols * len)) ++symbols;
  if (symbols < 2) return false;
  // The timing needs symbols of two tones: a run of the idle tone under the
  // flat-topped envelopes tells next to none.
  const double spectrum = SpectrumOffset();
  int pairs = 0;
  const int heard = bank_.CorrelateSymbols(in_, latest, symbols, spectrum, 0, w);
  for (int s = 0; s < heard; ++s) {
    int h = 0;
    bank_.BestEnergy(w[s].Whole, false, 0, &h);
    pairs += bank_.ToneOf(h, 0) != bank_.ToneOf(h, 1);
  }
  if (pairs < 2) return false;
  const double df = BasebandRate / bank_.SymbolLen2() / 8;  // Hz, an eighth of the inverse symbol length
  const double centres[2] = {spectrum, offset}, noise = SpectrumNoise();
  double best = -1e300, bestOffset = 0;
  for (int cand = 0; cand < (haveTracked_ ? 2 : 1); ++cand)
    for (int jump = -5; jump <= 5; ++jump)
      for (int j = -FineFreq; j <= FineFreq; ++j) {
        const double off = centres[cand] + jump * bank_.Spacing() + j * df;
        if (SearchNear() ? std::abs(off - tracked_) > std::min(NearSpan, searchSpan_) + 1 : std::abs(off) > searchSpan_ + 1)
          continue;
        if (Strays(centres[cand], off, noise)) continue;
        const double score = Fit(w, bank_.CorrelateSymbols(in_, latest, symbols, off, 0, w), 0, false);
        if (score > best) best = score, bestOffset = off;
      }
  // The start within the symbol on the timing-tolerant metric at that
  // frequency, in steps of L / 32: after a run of idle symbols the finger
  // scores can leave it a quarter of a symbol out.
  double within = 0, withinScore = -1e300;
  for (int i = 0; i < Fingers; ++i) {
    const double shift = Order(i) * len / Fingers;
    const double score = Fit(w, bank_.CorrelateSymbols(in_, latest, symbols, bestOffset, shift, w), 0, false);
    if (score > withinScore) withinScore = score, within = shift;
  }
  double bestScore = 0;
  const double bestShift = Timing(latest, symbols, bestOffset, within, AcquireSteps, bestScore);
  const double n0 = detector_.N0();
  if (bestScore / n0 < OpenLevel) return false;
  // The amplitude from the best patterns of those symbols.
  double k2 = 0, pattern = 0;
  int counted = 0;
  for (int s = 0; s < symbols; ++s) {
    const double start = latest - s * len + bestShift;
    if (!bank_.Available(in_, start)) continue;
    Window v;
    bank_.Correlate(in_, start, bestOffset, v);
    double e = 0;
    int h = 0;
    for (int p = 0; p < PairCount; ++p) {
      const double q = std::norm(bank_.Combine(v.Whole, p)) / bank_.Energy(p);
      if (q > e) e = q, h = p;
    }
    k2 += std::max((e - n0) / bank_.Energy(h), 0.0);
    pattern += bank_.Energy(h);
    ++counted;
  }
  lock = Lock{bestOffset, latest - (symbols - 1) * len + bestShift, k2 / std::max(counted, 1),
              counted > 0 ? pattern / counted : 0.5, latest};
  haveTracked_ = true;
  aliasEvidence_[0] = aliasEvidence_[1] = 0;
  idleRun_ = 0;
  settled_ = false;
  return true;
}

int Acquisition::Weigh(const Window& w, int pair, double n0) {
  // A run of idle settles it: an over opens with idle, and idle fills the
  // gaps in the typing. A step off, the run would be three "(" or ")" in a row.
  idleRun_ = pair == IdleSymbol ? idleRun_ + 1 : 0;
  for (int side = 0; side < 2; ++side) {
    aliasEvidence_[side] += StepFit(w, side) / n0;
    if (aliasEvidence_[side] < -SettleEvidence) {
      aliasEvidence_[0] = aliasEvidence_[1] = 0;
      idleRun_ = 0;
      return 2 * side - 1;
    }
  }
  settled_ = idleRun_ >= IdleRun || (aliasEvidence_[0] >= SettleEvidence && aliasEvidence_[1] >= SettleEvidence);
  return 0;
}
}  // namespace deep
