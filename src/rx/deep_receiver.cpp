// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver: complex baseband at 500 samples/s, matched filters under
// the symbol envelope, a maximum-likelihood choice among the 45 patterns with
// one unknown phase per symbol, blind acquisition, decision-directed tracking
// of timing and frequency, and a squelch on the receiver's own likelihoods.
#include "rx/deep_receiver.h"

#include <algorithm>
#include <cmath>

#include "modem/tables.h"
#include "rx/fft.h"

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double InputRate = 8000;  // samples/s
constexpr unsigned Decimation = 16;
constexpr double BasebandRate = InputRate / Decimation;  // 500 samples/s
constexpr unsigned FirHalf = 12 * Decimation;            // taps each side of the centre
constexpr unsigned FirTaps = 2 * FirHalf + 1;
constexpr double MaxSearchSpan = 100;  // Hz each side of the centre: the baseband holds the signal's probes there
// The tone comb's score over the spectrum's noise per bin that shows a signal.
constexpr double CombLevel = 12;
// For this long after a signal was lost (a fade, the other side's over) the
// search looks within NearSpan of where it was: across the whole span, noise
// at the copy limit too often fits somewhere.
constexpr double NearSeconds = 20, NearSpan = 20;  // s, Hz

// Acquisition, in units of N0 of a matched filter's energy: on noise the best
// of 45 patterns averages about 4, a signal at the copy limit about 20.
constexpr double OpenLevel = 9.5;  // averaged best finger, and the acquisition's fit
constexpr double PeakRatio = 1.3;  // best finger over the median finger
constexpr double AcquireEvidence = 100;  // best finger times the symbols waited for
// The squelch, on the best pattern's log-likelihood ratio against noise alone
// (nats): about 1 on noise, 8 and more for a pair at the copy limit.
constexpr double CloseLevel = 2.5;   // averaged over the last symbols, to let go
constexpr double SymbolLevel = 1.5;  // a symbol, to be printed
constexpr double PrintLevel = 3.5;   // a symbol and the next, on average, to be printed
// A transmission opens with idle symbols, and a lone tone reads as idle, or
// as the lone tone one step either side at an offset one step away: the
// acquisition prefers idle by this much (N0), and by 5 %.
constexpr double IdleBonus = 6;
// The tracked start moves to another nearby start that fits the recent
// symbols better by this much (N0).
constexpr double AliasMargin = 1.5;
// Pairs of two tones in that fit before it can move the start: one pair's
// phases repeat at several nearby starts.
constexpr int AlignPairs = 6;
// Pairs of two tones after the acquisition that steer the timing before the
// decisions turn coherent, when the timing is fitted again on the symbols
// since the lock.
constexpr int SettlingPairs = 3;

// The timing search's coarse steps of L / 128 either side of its start:
// +-L / 16 at the acquisition, +-L / 32 when fitted again after the settling pairs.
constexpr int AcquireSteps = 8, RefitSteps = 4;

// Search order that keeps ties at the timing found so far: 0, +1, -1, +2, ...
int Order(int i) { return i % 2 ? (i + 1) / 2 : -i / 2; }

// K^2 / N0 of a lone tone's matched filter that the likelihoods and margins
// assume at most (40 dB; 8 to 14 dB in 2500 Hz by speed): a clean signal,
// with next to no noise, is weighed as a strong one in some noise.
constexpr double MaxMatchedSnr = 1e4;

// A symbol whose own amplitude squared is below the average over this is
// in a fade.
constexpr double FadeRatio = 6;
// The chosen pattern's energy over N0 that tells a faded signal from noise
// (where the best of 45 patterns averages about 4.4).
constexpr double FadeEnergy = 8;
// A strong tone's spread (Doppler, the envelope's skirts) in every other
// filter, as a fraction of its energy (-25 dB).
constexpr double Leakage = 0.003;
// A tone's energy over N0 that shows it there (10.8 dB; noise alone passes
// it with a chance of e^-12, about 6e-6).
constexpr double SecondToneLevel = 8;
// ... and, within two steps of the lone tone, relative to it: a faded
// tone's random FM reaches its neighbours' filters at a twentieth of its
// energy and more, on both sides alike.
constexpr double SecondToneRatio = 0.05;
// ... and over the filter the same distance on the other side of the lone
// tone by this much.
constexpr double MirrorRatio = 2;

// The averaged excess of a probe just outside the band over the tone at the
// far end, relative to the strongest tone, that shows a one-step frequency
// error (the edge tone, in about a fifth of the symbols, there instead):
// about 0.1 to 0.2 then, as far below with the frequency right; noise
// alone scatters it by about 0.025 at the copy limit.
constexpr double OutsideLevel = 0.06;

// The frequency loop's gains per symbol, proportional and integral (the
// square of half the first: critically damped): a drift of 5 Hz a minute
// lags by about 0.4 Hz at speed 1, well inside what the halves' phase tells
// there (+-1 Hz), and a 10 Hz flutter is followed at speed 4.
constexpr double FreqGain = 0.15;
// Loop gains per symbol: timing (proportional, integral). The timing error is weighted by what its pair can tell, (dw /
// widest)^2, about 0.19 on average over a text's symbols, so the timing loop
// acts at about 0.13 and 0.01: damped near 0.7, and it learns a sound card's
// clock 1000 ppm off (8, 4 or 2 samples a symbol) in some 30 symbols.
constexpr double TimeGain = 0.7, RateGain = 0.05;
constexpr double AmplitudeGain = 0.03;  // the signal's amplitude, averaged over about 30 symbols

// ln I0(x), x >= 0 (polynomials of Abramowitz and Stegun 9.8.1 and 9.8.2).
double LogI0(double x) {
  if (x < 3.75) {
    const double t = (x / 3.75) * (x / 3.75);
    return std::log(1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  const double t = 3.75 / x;
  const double p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return x - 0.5 * std::log(x) + std::log(p);
}

// The transmitter's symbol envelope at sample k of n (speed 4: one raised
// cosine; speeds 1 and 2: raised-cosine ramps of n / 5 with the middle two
// thirds flat, the ramps cut where the flat top begins and ends).
double Envelope(unsigned k, unsigned n, bool wide) {
  const double TwoPi = 6.2831852;
  if (wide) return (1 - std::cos(k * TwoPi / n)) * 0.5;
  if (k >= n / 6 && k <= 5 * n / 6) return 1;
  const unsigned p = n / 5;
  const unsigned r = k < n / 6 ? k : k - 3 * n / 5;  // position on the one-cycle ramp of 2P
  return (1 - std::cos(r * TwoPi / (2 * p))) * 0.5;
}
}  // namespace

DeepReceiver::DeepReceiver(const SpeedProfile& profile, double centre, CharSink chars, SymbolSink symbols, double span)
    : symbolLen_(profile.SymbolLen), symbolLen2_(profile.SymbolLen / Decimation), centre_(centre),
      searchSpan_(std::clamp(span, 1.0, MaxSearchSpan)),
      chars_(std::move(chars)), symbols_(std::move(symbols)) {
  const float* offs = profile.ToneOffsets;
  spacing_ = offs[1] - offs[0];
  for (int k = 0; k < Tones; ++k) toneHz_[k] = offs[k];
  for (int j = 0; j < Probes / 2; ++j) {  // noise probes 6..9 steps out on each side
    toneHz_[Tones + j] = -(9 - j) * spacing_;
    toneHz_[Tones + Probes / 2 + j] = (6 + j) * spacing_;
  }
  toneHz_[Tones + Probes] = offs[0] - spacing_;  // one step outside the band, for the ambiguity
  toneHz_[Tones + Probes + 1] = offs[8] + spacing_;

  envelope_.resize(symbolLen_ + 1);
  for (unsigned k = 0; k < symbolLen_; ++k) envelope_[k] = Envelope(k, symbolLen_, profile.Shape == ShapeKind::RaisedCosine);
  envelope_[symbolLen_] = 0;

  // Gram matrix of the unit-energy tone functions (real part) over one symbol.
  double gram[Tones][Tones], norm = 0;
  for (unsigned u = 0; u < symbolLen_; ++u) norm += envelope_[u] * envelope_[u];
  for (int k = 0; k < Tones; ++k)
    for (int l = 0; l < Tones; ++l) {
      double s = 0;
      for (unsigned u = 0; u < symbolLen_; u += 4)
        s += envelope_[u] * envelope_[u] * std::cos(2 * Pi * (offs[k] - offs[l]) * u / InputRate);
      gram[k][l] = 4 * s / norm;
    }
  for (int h = 0; h < PairCount; ++h) {
    const int a = PairTable[h].First - 1, b = PairTable[h].Second - 1;
    pairTone_[h][0] = a;
    pairTone_[h][1] = b;
    patternOf_[a][b] = patternOf_[b][a] = h;
    energy_[h] = a == b ? gram[a][a] : 0.25 * (gram[a][a] + gram[b][b] + 2 * gram[a][b]);
  }

  // Blackman-windowed sinc, cut-off at the decimated Nyquist (250 Hz), unit DC gain.
  fir_.resize(FirTaps);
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
    fir_[j] = static_cast<float>(h[j] / sum);
    sum2 += (h[j] / sum) * (h[j] / sum);
  }
  noiseBandwidth_ = sum2;

  // The mixer repeats after 8000 samples at any whole-hertz centre; a
  // fractional centre is rounded to the nearest 1/8 Hz period of 64000.
  mixerStep_ = static_cast<unsigned>(std::lround(centre * 8));
  mixer_.resize(64000);
  for (unsigned n = 0; n < mixer_.size(); ++n) {
    const double ph = -2 * Pi * n / 64000.0;
    mixer_[n] = cfloat(static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph)));
  }

  toneTable_.resize(static_cast<size_t>(Bins) * symbolLen2_);
  for (int b = 0; b < Bins; ++b)
    for (unsigned m = 0; m < symbolLen2_; ++m) {
      const double ph = -2 * Pi * toneHz_[b] * Decimation * m / InputRate;
      toneTable_[b * symbolLen2_ + m] = cfloat(static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph)));
    }

  // Centres of mass (of the envelope squared) of the two halves of a symbol.
  double c[2] = {0, 0}, e[2] = {0, 0};
  for (unsigned u = 0; u < symbolLen_; ++u) {
    const int half = u < symbolLen_ / 2 ? 0 : 1;
    c[half] += u * envelope_[u] * envelope_[u];
    e[half] += envelope_[u] * envelope_[u];
  }
  halfDistance_ = c[1] / e[1] - c[0] / e[0];

  // Each tone's phase as the symbol's start moves by t L / 2048, |t| <= Turns.
  turn_.resize((2 * Turns + 1) * Tones);
  for (int t = -Turns; t <= Turns; ++t)
    for (int k = 0; k < Tones; ++k)
      turn_[(t + Turns) * Tones + k] = std::polar(1.0f, static_cast<float>(2 * Pi * toneHz_[k] * t * TurnStep() / InputRate));
  alignment_.resize(2 * Turns + 1);

  firHistory_.resize(2 * FirTaps);
  unsigned ring = 1;
  while (ring < (AcquireSymbols + 4) * symbolLen2_) ring *= 2;
  baseband_.resize(ring);
  spectrumLen_ = 8 * symbolLen2_;
  spectrum_.resize(spectrumLen_);
  fftWork_.resize(2 * spectrumLen_ + 1);
  Reset();
}

void DeepReceiver::Reset() {
  std::fill(firHistory_.begin(), firHistory_.end(), cfloat());
  std::fill(baseband_.begin(), baseband_.end(), cfloat());
  std::fill(spectrum_.begin(), spectrum_.end(), 0.0f);
  std::fill(fingerScore_, fingerScore_ + Fingers, 0.0);
  firPos_ = mixerPos_ = 0;
  inputCount_ = basebandCount_ = 0;
  searchWindows_ = heardWindows_ = 0;
  locked_ = false;
  offset_ = drift_ = 0;
  haveTracked_ = false;
  tracked_ = 0;
  lostAt_ = 0;
  leadingUntil_ = -1;
  nextStart_ = 0;
  period_ = symbolLen_;
  noise_ = amplitude2_ = squelch_ = pendingEnergy_ = 0;
  probeNoise_[0] = probeNoise_[1] = 0;
  meanPattern_ = 0.5;
  outside_[0] = outside_[1] = 0;
  havePending_ = false;
  decided_ = 0;
  text_ = PairText();
}

void DeepReceiver::Feed(const int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const cfloat mixed = static_cast<float>(samples[i]) * mixer_[mixerPos_];
    mixerPos_ = (mixerPos_ + mixerStep_) % 64000;
    firHistory_[firPos_] = firHistory_[firPos_ + FirTaps] = mixed;
    firPos_ = (firPos_ + 1) % FirTaps;
    ++inputCount_;
    // Output M is centred on input 16 M: due once input 16 M + FirHalf is in.
    if (inputCount_ > FirHalf && (inputCount_ - 1 - FirHalf) % Decimation == 0) Decimate();
  }
}

void DeepReceiver::Decimate() {
  // firHistory_[firPos_ .. firPos_ + FirTaps - 1] holds the last FirTaps samples, oldest first.
  const cfloat* x = &firHistory_[firPos_];
  float re = 0, im = 0;
  for (unsigned j = 0; j < FirTaps; ++j) {
    re += fir_[j] * x[j].real();
    im += fir_[j] * x[j].imag();
  }
  baseband_[basebandCount_ & (baseband_.size() - 1)] = cfloat(re, im);
  ++basebandCount_;

  const unsigned step = symbolLen2_ / Fingers;
  if (basebandCount_ % (symbolLen2_ / 2) == 0 && basebandCount_ >= symbolLen2_) UpdateSpectrum();
  if (!locked_ && basebandCount_ % step == 0 && basebandCount_ >= symbolLen2_) SearchStep(basebandCount_ - symbolLen2_);
  while (locked_) {
    const double m0 = std::ceil(nextStart_ / Decimation);
    if (m0 < 0 || basebandCount_ > m0 + baseband_.size()) {
      nextStart_ += period_;  // before the first sample or already overwritten: nothing to decide
    } else if (m0 + symbolLen2_ <= basebandCount_) {
      DecideSymbol();
    } else {
      break;
    }
  }
}

bool DeepReceiver::Available(double start) const {
  const double m0 = std::ceil(start / Decimation);
  return m0 >= 0 && m0 + symbolLen2_ <= basebandCount_ && basebandCount_ - m0 <= baseband_.size();
}

void DeepReceiver::Correlate(double start, double offset, Window& w) const {
  const double m0 = std::ceil(start / Decimation);
  const double phi = Decimation * m0 - start;  // 0..16 input samples from the symbol start to decimated sample m0
  const uint64_t first = static_cast<uint64_t>(m0);
  const size_t mask = baseband_.size() - 1;
  // The offset's rotation, advanced by recurrence in double.
  const double step = -2 * Pi * offset * Decimation / InputRate;
  std::complex<double> rot = std::polar(1.0, -2 * Pi * offset * phi / InputRate);
  const std::complex<double> turn = std::polar(1.0, step);
  double norm = 0;
  std::fill(&w.Half[0][0], &w.Half[0][0] + 2 * Bins, cfloat());
  for (unsigned m = 0; m < symbolLen2_; ++m) {
    const double u = Decimation * m + phi;
    const unsigned k = static_cast<unsigned>(u);
    const double env = envelope_[k] + (u - k) * (envelope_[k + 1] - envelope_[k]);
    norm += env * env;
    const cfloat z = baseband_[(first + m) & mask] * cfloat(static_cast<float>(env * rot.real()), static_cast<float>(env * rot.imag()));
    rot *= turn;
    cfloat* half = w.Half[m < symbolLen2_ / 2 ? 0 : 1];
    const cfloat* table = &toneTable_[m];
    for (int b = 0; b < Bins; ++b) half[b] += z * table[b * symbolLen2_];
  }
  const double scale = norm > 0 ? 1 / std::sqrt(norm) : 0;
  for (int b = 0; b < Bins; ++b) {
    const cfloat fix = std::polar(static_cast<float>(scale), static_cast<float>(-2 * Pi * toneHz_[b] * phi / InputRate));
    w.Half[0][b] *= fix;
    w.Half[1][b] *= fix;
    w.Whole[b] = w.Half[0][b] + w.Half[1][b];
  }
}

std::complex<double> DeepReceiver::Combine(const cfloat* c, int pair) const {
  const int a = pairTone_[pair][0], b = pairTone_[pair][1];
  if (a == b) return std::complex<double>(c[a]);
  return 0.5 * (std::complex<double>(c[a]) + std::complex<double>(c[b]));
}

void DeepReceiver::Turn(const cfloat* c, int t, cfloat* out) const {
  const cfloat* r = &turn_[(t + Turns) * Tones];
  for (int k = 0; k < Tones; ++k) out[k] = c[k] * r[k];
}

double DeepReceiver::BestEnergy(const cfloat* c, bool coherent, double idleBonus, int* pattern) const {
  double best = 0;
  for (int h = 0; h < PairCount; ++h) {
    double e;
    if (coherent) {
      e = std::norm(Combine(c, h)) / energy_[h];
    } else {  // each tone with its own phase: tolerant of a timing error
      const int a = pairTone_[h][0], b = pairTone_[h][1];
      e = a == b ? std::norm(c[a]) : 0.5 * (std::abs(c[a]) + std::abs(c[b])) * (std::abs(c[a]) + std::abs(c[b]));
    }
    if (h == IdleSymbol) e = 1.05 * e + idleBonus;
    if (e > best) {
      best = e;
      if (pattern) *pattern = h;
    }
  }
  return best;
}

double DeepReceiver::N0() const { return std::max({noise_, amplitude2_ / MaxMatchedSnr, 1e-12}); }

void DeepReceiver::UpdateNoise(const Window& w, double gain) {
  // Each side's probes averaged on their own, and the quieter side taken:
  // a neighbouring station or a carrier beside the band raises one side only.
  for (int side = 0; side < 2; ++side) {
    double s = 0;
    for (int p = 0; p < Probes / 2; ++p) s += std::norm(w.Whole[Tones + side * Probes / 2 + p]);
    s /= Probes / 2;
    probeNoise_[side] = gain >= 1 ? s : probeNoise_[side] + (s - probeNoise_[side]) * gain;
  }
  noise_ = std::min(probeNoise_[0], probeNoise_[1]);
}

DeepReceiver::Decision DeepReceiver::Decide(const Window& w, bool coherent) const {
  const double n0 = N0();
  // Log-likelihood ratio of pattern h at amplitude squared k2: one phase for
  // the pair, or (tolerant of a timing error) one for each tone at half the
  // amplitude.
  auto likelihood = [&](int h, double k2) {
    const int a = pairTone_[h][0], b = pairTone_[h][1];
    const double k = std::sqrt(k2);
    return (coherent || a == b ? LogI0(2 * k * std::abs(Combine(w.Whole, h)) / n0)
                               : LogI0(k * std::abs(w.Whole[a]) / n0) + LogI0(k * std::abs(w.Whole[b]) / n0)) -
           k2 * energy_[h] / n0;
  };
  // A symbol far weaker than the averaged amplitude (a fade) is decided at
  // its own: at the average, every pattern's likelihood would rest on the
  // energy term, which favours the pairs of two tones.
  int strongest = 0;
  const double own = std::max(BestEnergy(w.Whole, true, 0, &strongest) - n0, 0.0) / energy_[strongest];
  // So is a strong symbol whose own amplitude is clearly not the average
  // (by three of its estimate's standard deviations, sqrt(2 N0 / own)):
  // at a wrong amplitude the energy term, not the tones, would decide.
  const double k2 =
      own * FadeRatio < amplitude2_ || std::abs(own - amplitude2_) > 3 * std::sqrt(2 * n0 / std::max(own, n0)) * amplitude2_
          ? own : amplitude2_;
  Decision d{0, -1e300, 0, 0, 0};
  double second = -1e300;
  for (int h = 0; h < PairCount; ++h) {
    const double l = likelihood(h, k2);
    if (l > d.Best) {
      second = d.Best;
      d.Best = l;
      d.Pair = h;
    } else if (l > second) {
      second = l;
    }
  }
  d.Margin = d.Best - second;
  d.Likelihood = likelihood(d.Pair, amplitude2_);
  d.Energy = std::norm(Combine(w.Whole, d.Pair)) / (energy_[d.Pair] * n0);
  // The patterns assume the two tones of a pair equally strong. A channel
  // of two paths can fade one of them against the other, and the pair then
  // reads as its stronger tone alone: a lone tone with another tone clearly
  // there beside it is taken as that pair.
  const int t = pairTone_[d.Pair][0];
  if (t == pairTone_[d.Pair][1]) {
    // A faded tone's random FM spreads it to both sides alike; a second
    // tone next to it stands out over the filter as far on the other side.
    auto mirror = [&](int u) {
      const int m = 2 * t - u;
      if (std::abs(u - t) > 2 || m < -1 || m > Tones) return 0.0;
      return static_cast<double>(std::norm(w.Whole[m < 0 ? Tones + Probes : m == Tones ? Tones + Probes + 1 : m]));
    };
    // Against the noise itself, not N0() (which a clean signal raises):
    // a tone far from the lone one sees next to none of its spread.
    const double noise = std::max(noise_, 1e-12), lone = std::norm(w.Whole[t]);
    int other = -1;
    double loudest = 0;
    for (int u = 0; u < Tones; ++u) {
      const double e = std::norm(w.Whole[u]);
      const bool near = std::abs(u - t) <= 2;
      if (u != t && e > loudest && e > SecondToneLevel * noise && e > (near ? SecondToneRatio : Leakage) * lone &&
          (!near || e > MirrorRatio * mirror(u)))
        loudest = e, other = u;
    }
    if (other >= 0) d.Pair = patternOf_[t][other];
  }
  return d;
}

void DeepReceiver::UpdateSpectrum() {
  // A Hann-windowed symbol's length of baseband, zero-padded 8 times.
  const unsigned n = spectrumLen_, len = symbolLen2_;
  const size_t mask = baseband_.size() - 1;
  std::fill(fftWork_.begin(), fftWork_.end(), 0.0f);
  for (unsigned m = 0; m < len; ++m) {
    const float w = static_cast<float>(0.5 - 0.5 * std::cos(2 * Pi * (m + 0.5) / len));
    const cfloat y = baseband_[(basebandCount_ - len + m) & mask] * w;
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

bool DeepReceiver::SearchNear() const {
  return haveTracked_ && basebandCount_ - lostAt_ < NearSeconds * BasebandRate;
}

double DeepReceiver::SpectrumOffset() const {
  const unsigned n = spectrumLen_;
  const double df = BasebandRate / n;
  auto at = [&](double f) {
    const double x = f / df + n / 2.0;
    const unsigned j = static_cast<unsigned>(x);
    return spectrum_[j] + (x - j) * (spectrum_[j + 1] - spectrum_[j]);
  };
  // Nine tones, minus the positions one step outside weighted so that noise
  // alone scores zero: a comb one step off loses an end tone and gains an
  // outside position.
  auto score = [&](double g) {
    double s = 0;
    for (int k = 0; k < Tones; ++k) s += at(toneHz_[k] + g);
    return s - 4.5 * (at(toneHz_[Tones + Probes] + g) + at(toneHz_[Tones + Probes + 1] + g));
  };
  // The signal nearest where it looks, of those clearly there, rather than
  // the strongest: another station or a carrier within the span may be far
  // stronger. Noise alone scatters the score by about 2 bins' noise power
  // (N0 through the Hann window: 3/8 of its length).
  const double step = df / 2, around = SearchNear() ? tracked_ : 0;
  const int steps = static_cast<int>((SearchNear() ? std::min(NearSpan, searchSpan_) : searchSpan_) / step);
  const double clear = CombLevel * 0.375 * symbolLen2_ * noise_;
  double best = -1e300, bestG = 0, prev = 0, next = 0;
  bool near = false;
  for (int j = 0; j <= 2 * steps && !near; ++j) {  // outwards: a tie goes to the one nearer where it looks
    const double s = score(around + Order(j) * step);
    near = noise_ > 0 && s > clear;
    if (s > best || near) best = s, bestG = around + Order(j) * step;
  }
  // From where it shows, to the comb's best within half the band either
  // side, until that stays: a comb whole tone steps off still holds some of
  // the signal's tones.
  const int half = static_cast<int>(std::lround((Tones - 1) / 2 * spacing_ / step));
  for (double from = bestG - 1; near && from != bestG;) {
    from = bestG;
    for (int j = -half; j <= half; ++j) {
      const double g = from + j * step;
      if (std::abs(g - around) > steps * step) continue;
      const double s = score(g);
      if (s > best) best = s, bestG = g;
    }
  }
  prev = score(bestG - step);
  next = score(bestG + step);
  const double den = prev - 2 * best + next;
  return den < 0 ? bestG + 0.5 * (prev - next) / den * step : bestG;
}

void DeepReceiver::SearchStep(uint64_t windowStart) {
  Window w;
  const unsigned step = symbolLen2_ / Fingers;
  const unsigned finger = static_cast<unsigned>(windowStart / step) % Fingers;
  if (finger == 0) offset_ = SpectrumOffset();
  Correlate(static_cast<double>(windowStart) * Decimation, offset_, w);
  UpdateNoise(w, searchWindows_ == 0 ? 1 : 1 / (4.0 * Fingers));
  const double e = noise_ > 1e-12 ? BestEnergy(w.Whole, false) / noise_ : 0;
  fingerScore_[finger] += (e - fingerScore_[finger]) / 2;
  if (++searchWindows_ < 3 * Fingers) return;

  const int best = static_cast<int>(std::max_element(fingerScore_, fingerScore_ + Fingers) - fingerScore_);
  if (fingerScore_[best] < OpenLevel) {  // no signal
    heardWindows_ = 0;
    return;
  }
  // A weak signal is given more symbols before the fit: those it waited for
  // are decided from the ring once it is locked.
  const double wait = std::clamp(std::ceil(AcquireEvidence / fingerScore_[best]), 1.0, AcquireSymbols - 2.0);
  // Then a fit four times a symbol until one holds, once the symbol
  // boundaries are clear: long runs of one lone tone (idle) under the
  // flat-topped envelopes give no timing.
  if (++heardWindows_ < wait * Fingers || heardWindows_ % (Fingers / 4) != 0) return;
  double sorted[Fingers];
  std::copy(fingerScore_, fingerScore_ + Fingers, sorted);
  std::nth_element(sorted, sorted + Fingers / 2, sorted + Fingers);
  if (fingerScore_[best] < PeakRatio * sorted[Fingers / 2]) return;
  // Between the best finger and its neighbours (circular), as a fraction of a step.
  const double a = fingerScore_[(best + Fingers - 1) % Fingers], b = fingerScore_[best],
               c = fingerScore_[(best + 1) % Fingers];
  const double den = a - 2 * b + c;
  const double frac = den < 0 ? 0.5 * (a - c) / den : 0;
  // The latest start of that phase whose symbol, moved by the timing
  // search's reach, lies wholly in the ring.
  const double phase = std::fmod((best + frac) * step + symbolLen2_, symbolLen2_);  // decimated samples
  const double reach = AcquireSteps * Coarse() / Decimation;
  double start = std::floor((static_cast<double>(basebandCount_ - symbolLen2_) - reach - phase) / symbolLen2_) * symbolLen2_ + phase;
  // The finger scores lag the signal by about three symbols.
  if (!Acquire(start * Decimation, static_cast<int>(heardWindows_ / Fingers) + 3)) return;
  locked_ = true;
}

int DeepReceiver::CorrelateSymbols(double latest, int symbols, double offset, double shift, Window* w) const {
  int used = 0;
  for (int s = 0; s < symbols; ++s) {
    const double start = latest - s * static_cast<double>(symbolLen_) + shift;
    if (Available(start)) Correlate(start, offset, w[used++]);
  }
  return used;
}

double DeepReceiver::Fit(const Window* w, int count, int turn, bool coherent) const {
  double score = 0;
  for (int s = 0; s < count; ++s) {
    cfloat c[Tones];
    Turn(w[s].Whole, turn, c);
    score += BestEnergy(c, coherent, IdleBonus * noise_) - std::norm(w[s].Whole[Tones + Probes]) -
             std::norm(w[s].Whole[Tones + Probes + 1]);
  }
  return count > 0 ? score / count : -1e300;
}

double DeepReceiver::Timing(double latest, int symbols, double offset, double around, int steps, double& score) const {
  Window w[AcquireSymbols];
  const double coarse = Coarse();
  const int between = static_cast<int>(coarse / TurnStep() / 2);  // turns halfway to the next coarse step
  // The same symbols at every shift: a window moved out of the ring would
  // change what the fit averages.
  const double reach = steps * coarse;
  while (symbols > 0 && !Available(latest + around + reach)) latest -= symbolLen_, --symbols;
  while (symbols > 0 && !Available(latest - (symbols - 1) * static_cast<double>(symbolLen_) + around - reach)) --symbols;
  double best = around;
  score = -1e300;
  for (int i = 0; i <= 2 * steps; ++i) {
    const double shift = around + Order(i) * coarse;
    const int used = CorrelateSymbols(latest, symbols, offset, shift, w);
    for (int j = 0; j <= 2 * between; ++j) {
      const double fit = Fit(w, used, Order(j), true);
      if (fit > score) score = fit, best = shift + Order(j) * TurnStep();
    }
  }
  return best;
}

bool DeepReceiver::Acquire(double latest, int most) {
  // On the last `most` symbols (at most AcquireSymbols): the frequency
  // (around the spectrum's estimate and the last tracked one, and whole tone
  // steps from them) and the start within the symbol on the timing-tolerant
  // metric; then the timing (Timing).
  constexpr int FineFreq = 2;
  Window w[AcquireSymbols];
  int symbols = 0;
  while (symbols < std::min(most, AcquireSymbols) && Available(latest - symbols * static_cast<double>(symbolLen_))) ++symbols;
  if (symbols < 2) return false;
  // The timing needs symbols of two tones: a run of the idle tone under the
  // flat-topped envelopes tells next to none.
  const double spectrum = SpectrumOffset();
  int pairs = 0;
  const int heard = CorrelateSymbols(latest, symbols, spectrum, 0, w);
  for (int s = 0; s < heard; ++s) {
    int h = 0;
    BestEnergy(w[s].Whole, false, 0, &h);
    pairs += pairTone_[h][0] != pairTone_[h][1];
  }
  if (pairs < 2) return false;
  const double df = BasebandRate / symbolLen2_ / 8;  // Hz, an eighth of the inverse symbol length
  const double centres[2] = {spectrum, offset_};
  double best = -1e300, bestOffset = 0;
  for (int cand = 0; cand < (haveTracked_ ? 2 : 1); ++cand)
    for (int jump = -5; jump <= 5; ++jump)
      for (int j = -FineFreq; j <= FineFreq; ++j) {
        const double off = centres[cand] + jump * spacing_ + j * df;
        if (SearchNear() ? std::abs(off - tracked_) > std::min(NearSpan, searchSpan_) + 1 : std::abs(off) > searchSpan_ + 1)
          continue;
        const double score = Fit(w, CorrelateSymbols(latest, symbols, off, 0, w), 0, false);
        if (score > best) best = score, bestOffset = off;
      }
  // The start within the symbol on the timing-tolerant metric at that
  // frequency, in steps of L / 32: after a run of idle symbols the finger
  // scores can leave it a quarter of a symbol out.
  double within = 0, withinScore = -1e300;
  for (int i = 0; i < Fingers; ++i) {
    const double shift = Order(i) * static_cast<double>(symbolLen_) / Fingers;
    const double score = Fit(w, CorrelateSymbols(latest, symbols, bestOffset, shift, w), 0, false);
    if (score > withinScore) withinScore = score, within = shift;
  }
  double bestScore = 0;
  const double bestShift = Timing(latest, symbols, bestOffset, within, AcquireSteps, bestScore);
  const double n0 = N0();
  if (bestScore / n0 < OpenLevel) return false;
  offset_ = bestOffset;
  drift_ = 0;
  period_ = symbolLen_;
  nextStart_ = latest - (symbols - 1) * static_cast<double>(symbolLen_) + bestShift;
  // The amplitude from the best patterns of those symbols.
  double k2 = 0;
  int counted = 0;
  for (int s = 0; s < symbols; ++s) {
    const double start = latest - s * static_cast<double>(symbolLen_) + bestShift;
    if (!Available(start)) continue;
    Window v;
    Correlate(start, offset_, v);
    double e = 0;
    int h = 0;
    for (int p = 0; p < PairCount; ++p) {
      const double q = std::norm(Combine(v.Whole, p)) / energy_[p];
      if (q > e) e = q, h = p;
    }
    k2 += std::max((e - n0) / energy_[h], 0.0);
    ++counted;
  }
  amplitude2_ = k2 / std::max(counted, 1);
  squelch_ = PrintLevel;
  leadingUntil_ = latest;
  settling_ = SettlingPairs;
  lockStart_ = nextStart_;
  outside_[0] = outside_[1] = 0;
  text_ = PairText();
  havePending_ = false;
  haveTracked_ = true;
  ForgetAlignment();
  return true;
}

void DeepReceiver::Refit() {
  // An early lock is timed on few symbols, mostly an over's opening idle
  // tone, whose envelope times the start to about L / 100: too coarse for
  // the phases of a wide pair. The settling pairs since then tell it within
  // +-L / 32, short of the start where three pairs' phases could all repeat.
  const int symbols = std::min(AcquireSymbols, static_cast<int>(std::lround((nextStart_ - lockStart_) / symbolLen_)) + 1);
  double score = 0;
  nextStart_ += Timing(nextStart_, symbols, offset_, 0, RefitSteps, score);
  ForgetAlignment();  // its fits were about the old start
}

void DeepReceiver::ForgetAlignment() {
  std::fill(alignment_.begin(), alignment_.end(), 0.0);
  alignedPairs_ = 0;
  aliasFit_[0] = aliasFit_[1] = 0;
}

void DeepReceiver::DecideSymbol() {
  Window w;
  Correlate(nextStart_, offset_, w);
  UpdateNoise(w, 0.05);
  // Until a few pairs have steered the timing (the acquisition's symbols
  // are mostly idle, a lone tone that tells no timing), each tone keeps its
  // own phase.
  const Decision d = Decide(w, settling_ == 0);
  if (nextStart_ <= leadingUntil_ && d.Likelihood < PrintLevel) {
    // Noise before the signal that the acquisition's fit took in: to the
    // trace only, steering nothing and leaving the squelch as it is. The
    // signal begins at a symbol clearly above noise: noise alone passes
    // SymbolLevel now and then.
    if (symbols_) symbols_(DeepSymbol{decided_++, nextStart_, offset_, d.Pair, d.Margin, d.Likelihood, false});
    nextStart_ += period_;
    return;
  }
  leadingUntil_ = -1;
  const double n0 = N0();
  const int a = pairTone_[d.Pair][0], b = pairTone_[d.Pair][1];

  const double zz = std::norm(Combine(w.Whole, d.Pair));
  amplitude2_ += (std::max((zz - n0 * energy_[d.Pair]) / (energy_[d.Pair] * energy_[d.Pair]), 0.0) - amplitude2_) * AmplitudeGain;
  meanPattern_ += (energy_[d.Pair] - meanPattern_) * 0.05;
  squelch_ += (d.Likelihood - squelch_) * 0.25;

  // Frequency: the phase turned between the halves of the symbol.
  const std::complex<double> z1 = Combine(w.Half[0], d.Pair), z2 = Combine(w.Half[1], d.Pair);
  const double freqError = std::arg(z2 * std::conj(z1)) / (2 * Pi * halfDistance_ / InputRate);  // Hz
  const bool heard = d.Likelihood >= SymbolLevel;  // only a symbol above noise steers the loops
  if (heard) drift_ += 0.25 * FreqGain * FreqGain * freqError;
  offset_ += drift_ + (heard ? FreqGain * freqError : 0);
  // Timing: both tones of a pair start in phase, so their phase difference
  // is the start's error times their frequency difference.
  double timeError = 0;
  if (a != b && heard && settling_ > 0 && --settling_ == 0) {
    Refit();  // this symbol's error is in the fit
  } else if (a != b && heard) {
    const double dw = 2 * Pi * (toneHz_[a] - toneHz_[b]) / InputRate;  // rad per input sample
    const double widest = 2 * Pi * (toneHz_[Tones - 1] - toneHz_[0]) / InputRate;
    timeError = -std::arg(std::complex<double>(w.Whole[a]) * std::conj(std::complex<double>(w.Whole[b]))) / dw;
    timeError *= (dw / widest) * (dw / widest);  // weighted by what the pair can tell
  }
  // The coherent fit of recent symbols at every nearby start: a pair's phase
  // repeats every 1 / (its frequency difference), so the tracking can hold a
  // start off by that much; the fit over many different pairs cannot.
  if (heard) {
    cfloat c[Tones];
    for (int t = -Turns; t <= Turns; ++t) {
      Turn(w.Whole, t, c);
      alignment_[t + Turns] += (BestEnergy(c, true) / n0 - alignment_[t + Turns]) * 0.05;
    }
    if (a != b) ++alignedPairs_;
    const int best = static_cast<int>(std::max_element(alignment_.begin(), alignment_.end()) - alignment_.begin()) - Turns;
    if (alignedPairs_ >= AlignPairs && std::abs(best) >= 4 && alignment_[best + Turns] > alignment_[Turns] + AliasMargin) {
      timeError = best * TurnStep() / TimeGain;  // moved there at once
      ForgetAlignment();
    }
  }
  period_ += RateGain * std::clamp(timeError, -1.0 * Turns, 1.0 * Turns);
  const double start = nextStart_;
  nextStart_ += period_ + TimeGain * timeError;

  // A one-step frequency error shows as signal just outside the band at one
  // end and none in the tone at the other: each probe against the far end's
  // tone, relative to the symbol's strongest tone, so that neither noise nor
  // a strong fading signal's spread moves it.
  double strongest = 0;
  for (int k = 0; k < Tones; ++k) strongest = std::max(strongest, static_cast<double>(std::norm(w.Whole[k])));
  for (int side = 0; side < 2; ++side) {
    const double out = std::norm(w.Whole[Tones + Probes + side]), far = std::norm(w.Whole[side ? 0 : Tones - 1]);
    outside_[side] += ((out - far) / (n0 + strongest) - outside_[side]) * 0.1;
  }

  // A start one alias away (1 / spacing: every pair's phases repeat there)
  // told by the energy under the envelope, on the previous symbol, whose
  // window one alias later has now come in whole.
  const double alias = InputRate / spacing_;  // input samples
  if (heard && havePending_ && pending_.Likelihood >= SymbolLevel && Available(pending_.Start - alias) &&
      Available(pending_.Start + alias)) {
    Window v;
    Correlate(pending_.Start, pending_.Offset, v);
    const double here = BestEnergy(v.Whole, true);
    for (int side = 0; side < 2; ++side) {
      Correlate(pending_.Start + (2 * side - 1) * alias, pending_.Offset, v);
      aliasFit_[side] += ((BestEnergy(v.Whole, true) - here) / n0 - aliasFit_[side]) * 0.05;
    }
    for (int side = 0; side < 2; ++side)
      if (aliasFit_[side] > AliasMargin) {
        nextStart_ += (2 * side - 1) * alias;
        ForgetAlignment();
        break;
      }
  }

  // A symbol is let through once the next one is decided: itself above
  // noise, and the two together clearly a signal.
  // Two symbols in a row at noise level end a signal whatever went before.
  const bool noise = d.Likelihood < SymbolLevel && d.Energy < FadeEnergy;
  const bool gone = noise && havePending_ && pending_.Likelihood < SymbolLevel && pendingEnergy_ < FadeEnergy;
  const bool faded = d.Energy >= FadeEnergy || (havePending_ && pendingEnergy_ >= FadeEnergy);
  if (havePending_) Release(d.Likelihood, d.Energy);
  pendingEnergy_ = d.Energy;
  pending_ = DeepSymbol{decided_++, start, offset_, d.Pair, d.Margin, d.Likelihood, false};
  havePending_ = true;

  if (std::max(outside_[0], outside_[1]) > OutsideLevel && std::min(outside_[0], outside_[1]) < -OutsideLevel) {
    offset_ += outside_[0] > outside_[1] ? -spacing_ : spacing_;
    outside_[0] = outside_[1] = 0;
  }
  if ((squelch_ < CloseLevel && !faded) || gone) {  // the signal has gone (not faded): search again
    Release(0, 0);
    locked_ = false;
    tracked_ = std::clamp(offset_, -searchSpan_, searchSpan_);
    lostAt_ = basebandCount_;
    std::fill(fingerScore_, fingerScore_ + Fingers, 0.0);
    searchWindows_ = heardWindows_ = 0;
  }
}

void DeepReceiver::Release(double nextLikelihood, double nextEnergy) {
  DeepSymbol& s = pending_;
  // Inside a signal (the average high, the next symbol above noise) a weak
  // symbol's best guess prints too: more often right than not, where
  // leaving it out is always an error; and so do two symbols in a fade,
  // weak at the averaged amplitude but each clearly above noise.
  s.Open = (s.Likelihood >= SymbolLevel && s.Likelihood + nextLikelihood >= 2 * PrintLevel) ||
           (squelch_ >= PrintLevel && nextLikelihood >= SymbolLevel) ||
           (pendingEnergy_ >= FadeEnergy && nextEnergy >= FadeEnergy);
  char main, alt;
  if (s.Open && text_.Next(s.Pair, main, alt)) chars_(main, alt);
  if (symbols_) symbols_(s);
  havePending_ = false;
}

bool PairText::Next(int pair, char& main, char& alt) {
  const TonePair& p = PairTable[pair];
  if (shift_) {
    shift_ = false;
    main = alt = ShiftedCharacter(p);
    if (main) return true;
  }
  if (pair == IdleSymbol) return false;
  if (pair == ShiftSymbol) {
    shift_ = true;
    return false;
  }
  main = MainAlphabet[pair];
  alt = AltAlphabet[pair];
  return true;
}

double DeepReceiver::Snr() const {
  if (!locked_ || noise_ <= 0) return -99;
  // Signal power 2 K^2 E / L2 (int16 units squared); noise in 2500 Hz from N0
  // through the low-pass filter's noise bandwidth.
  const double signal = 2 * amplitude2_ * meanPattern_ / symbolLen2_;
  const double noise = noise_ / noiseBandwidth_ * 2500 / (InputRate / 2);
  return 10 * std::log10(std::max(signal, 1e-12) / noise);
}
