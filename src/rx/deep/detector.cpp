// SPDX-License-Identifier: GPL-3.0-or-later
// Likelihoods of the 45 patterns, and the noise and amplitude they rest on.
#include "rx/deep/detector.h"

#include <algorithm>
#include <cmath>

#include "modem/tables.h"

namespace deep {
namespace {
// K^2 / N0 of a lone tone's matched filter that the likelihoods and margins
// assume at most (40 dB; 8 to 14 dB in 2500 Hz by speed): a clean signal,
// with next to no noise, is weighed as a strong one in some noise.
constexpr double MaxMatchedSnr = 1e4;
// A symbol whose own amplitude squared is below the average over this is
// in a fade.
constexpr double FadeRatio = 6;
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
// A carrier being cancelled within this of a tone (Hz) leaves a residue in
// the tone's filter that scales with the carrier, not with the noise ...
constexpr double NearLineHz = 1;
// ... of at most this share of A^2 L2 (A the carrier's tracked amplitude,
// L2 the symbol's baseband samples): measured with a carrier 10 dB over a
// signal on one of its tones, -17 to 0 dB, up to 0.015 at every speed. A
// pair's tone, unfaded, under that carrier is about 0.033 of it: only a
// second tone faded under the residue is lost, on that tone alone.
constexpr double ResidueRatio = 0.02;
// A noise probe's averaged |c|^2 over the quietest probe's that shows a
// station in it (7.8 dB; on noise alone the eight averages lie within a
// factor of about 2 of each other once they have averaged a few symbols;
// a station a few dB over the signal lights a probe on its tone 10 to 70
// times).
constexpr double LitProbe = 6;
// ... once the averages' variance on noise alone, relative to their mean
// squared, is under this (a plain mean of 20 symbols' probes; a search
// from its first window reaches it in about 6 symbols). Earlier, a probe's
// average rests on few samples, and leaving out the high ones took the
// noise for lower than it was: a search locked on noise.
constexpr double SteadyProbes = 0.05;
constexpr double AmplitudeGain = 0.03;  // the signal's amplitude, averaged over about 30 symbols
// A lone tone's spectrum, averaged over about 20 tones; decided on once 8
// have come, when a tone's own bin holds under this much of what a
// steady tone's holds (10 Hz flutter: 0.15 at speed 1, 0.5 at speed 4;
// the good, moderate and poor channels stay over it) ...
constexpr double ProfileGain = 0.05;
constexpr int ProfileSymbols = 8;
constexpr double SpreadShare = 0.7;
// The symbols' amplitudes averaged over about 50 symbols for the fading
// test, decided on once 10 have come (20 lost an over's first fades at
// speed 1: the squelch closed on them before the test could tell; white
// noise at its 1 % points stays off it either way): fading when the
// amplitude squared varies by this much of a Rayleigh channel's (measured
// on the poor channel at speed 1, -12 dB: 0.5 4.4 %, 0.8 5.1 %, 1.2 7.4 %).
constexpr double FadeGain = 0.02;
constexpr int FadeSymbols = 10;
constexpr double FadeIndex = 0.5;
// ... and the gain is slow enough to follow from quarter to quarter (the
// poor channel: 0.7 to 0.8 at speed 1, 0.93 at speed 2, 0.98 at speed 4;
// 10 Hz flutter, which the spectra decide, 0.3 to 0.38 at speed 2:
// weighed as fading until the spectra took over, an over's start slipped
// a tone step).
constexpr double FollowedCorrelation = 0.5;
// The quarters' correlation taken as at most this, which keeps their
// covariance clear of singular when the gain hardly changes over a symbol.
constexpr double MaxQuarterCorrelation = 0.98;
// ... and the profile holds this much over N0: on noise alone its 17 bins
// average to about +-1 N0, a steady signal at its 1 % point to 35 to 80
// (where the share scatters down to 0.68), 10 Hz flutter at -6 dB to 700
// and more.
constexpr double ProfileLevel = 150;
// ... until 20 tones have come, at this many times that level: near the 1 %
// point an over's first tones, some decided a tone step off before the
// loops have settled, took a steady signal's share to 0.64 at 3 dB over
// it (190 N0), and the spectra then garbled the rest of the over.
constexpr int SteadySymbols = 20;
constexpr double EarlyLevel = 4;
// A bin's noise is taken as at least this share of the symbol's power: the
// profile (averaged over fades, its bins taken as independent) is no closer
// than that, and a strong signal's errors rose with it weighed as exact
// (measured on 10 Hz flutter at 0 to +20 dB: 1e-3 and 5e-3 cost at 0 dB).
constexpr double SpreadFloor = 3e-4;
// While spreading, a symbol steers the loops when the power about its tones
// is this much over N0 (the 17 to 33 bins' noise alone scatters it by 4 to
// 6 N0) ...
constexpr double SpreadHeard = 30;
// ... and its halves' power difference, -1..1, is taken for this share of a
// symbol late: the fades make it noisy, and the loop averages it (measured
// on flutter, 0.03 to 0.12 alike).
constexpr double LateShare = 0.06;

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

// The pair of the best score (d.Best at -1e300 before), and its margin over the second best.
template <class Score>
void ChooseBest(Decision& d, Score score) {
  double second = -1e300;
  for (int h = 0; h < PairCount; ++h) {
    const double l = score(h);
    if (l > d.Best) {
      second = d.Best;
      d.Best = l;
      d.Pair = h;
    } else if (l > second) {
      second = l;
    }
  }
  d.Margin = d.Best - second;
}
}  // namespace

void Detector::Reset() {
  noise_ = amplitude2_ = 0;
  std::fill(std::begin(probe_), std::end(probe_), 0.0);
  probeSpread_ = 1;
  shownAmplitude2_ = 0;
  meanPattern_ = 0.5;
  learned_ = 0;
  std::fill(std::begin(profile_), std::end(profile_), 0.0);
  profiled_ = 0;
  spreading_ = false;
  fadeMean_ = fadeSquare_ = fadeNoise_ = 0;
  faded_ = 0;
  quarterLag_ = quarterSame_ = 0;
  std::fill(std::begin(residue_), std::end(residue_), 0.0);
}

bool Detector::Fading() const {
  // The variance of K^2 beyond the noise's over its mean squared: 1 on a
  // Rayleigh channel, 0 on a steady signal.
  return faded_ >= FadeSymbols && fadeSquare_ - fadeMean_ * fadeMean_ - fadeNoise_ > FadeIndex * fadeMean_ * fadeMean_ &&
         QuarterCorrelation() >= FollowedCorrelation;
}

double Detector::QuarterCorrelation() const {
  return quarterSame_ > 0 ? std::clamp(quarterLag_ / quarterSame_, 0.0, MaxQuarterCorrelation) : 0;
}

double Detector::QuarterLikelihood(const Spectrum& spectrum, int h, double k2, double n0, double rho) const {
  // The quarters' a.c over their noise, sqrt(N0 E_q), are w = g + n with n
  // white and g of covariance K^2 / N0 sqrt(E_s E_t) rho^((s-t)^2) (the
  // Gaussian Doppler's correlation): the log-likelihood over noise alone is
  // |w|^2 - w' (I + C)^-1 w - ln det(I + C), through C's Cholesky factor.
  std::complex<double> w[Quarters];
  double root[Quarters], c[Quarters][Quarters];
  const double snr = k2 / n0;
  for (int q = 0; q < Quarters; ++q) {
    root[q] = std::sqrt(bank_.QuarterEnergy(h, q));
    w[q] = bank_.Combine(spectrum.Quarter[q], h) / (std::sqrt(n0) * root[q]);
  }
  double l = 0;
  for (int i = 0; i < Quarters; ++i) {
    for (int j = 0; j <= i; ++j) {
      double v = snr * root[i] * root[j] * std::pow(rho, (i - j) * (i - j)) + (i == j ? 1 : 0);
      for (int k = 0; k < j; ++k) v -= c[i][k] * c[j][k];
      c[i][j] = i == j ? std::sqrt(v) : v / c[j][j];
    }
    // w[i] becomes (L^-1 w)_i, forward from those before it.
    l += std::norm(w[i]);
    for (int k = 0; k < i; ++k) w[i] -= c[i][k] * w[k];
    w[i] /= c[i][i];
    l -= std::norm(w[i]) + 2 * std::log(c[i][i]);
  }
  return l;
}

void Detector::UpdateSpreading() {
  // Once spreading, it takes a clearly narrower or fainter profile to stop:
  // a signal near either line would switch the loops back and forth.
  const double level = spreading_ ? ProfileLevel / 3 : profiled_ < SteadySymbols ? EarlyLevel * ProfileLevel : ProfileLevel;
  const double share = spreading_ ? 1.2 * SpreadShare : SpreadShare;
  // The fading spreads a tone alike to both sides; a steady station beside
  // the signal reaches the profile on one side only (more so with the comb
  // pulled toward it): each side counts as the lesser of the two.
  double all = profile_[FineReach];
  for (int k = 1; k <= FineReach; ++k) all += 2 * std::min(profile_[FineReach - k], profile_[FineReach + k]);
  spreading_ = profiled_ >= ProfileSymbols && all > level * noise_ && profile_[FineReach] < share * bank_.SteadyShare() * all;
}

bool Detector::SpreadErrors(const Window& w, const Spectrum& spectrum, int pair, double& hz, double& samples) const {
  const int a = bank_.ToneOf(pair, 0), b = bank_.ToneOf(pair, 1);
  const int fa = FilterBank::FineBinOf(a), fb = FilterBank::FineBinOf(b);
  double power = 0, moment = 0;
  for (int j = std::min(fa, fb) - FineReach; j <= std::max(fa, fb) + FineReach; ++j) {
    power += spectrum.Power[j] - noise_;
    moment += (spectrum.Power[j] - noise_) * (j - 0.5 * (fa + fb));
  }
  if (power < SpreadHeard * noise_) return false;
  hz = moment / power * bank_.Spacing() / FineSteps;
  // A start late by t moves about t / L of the pattern's power out of the
  // second half into the next symbol's (early: out of the first), when
  // that symbol is another pattern.
  double half[2];
  for (int k = 0; k < 2; ++k) half[k] = std::norm(w.Half[k][a]) + (a == b ? 0 : std::norm(w.Half[k][b]));
  samples = -(half[0] - half[1]) / (half[0] + half[1]) * bank_.SymbolLen() * LateShare;
  return true;
}

void Detector::SpreadPair(const Spectrum& spectrum, double n0, Decision& d) const {
  // The symbol's power, whatever the pattern (a fading signal's changes
  // from symbol to symbol), and the profile as shares of a tone's power.
  double power = 0, all = 0, share[2 * FineReach + 1];
  for (float p : spectrum.Power) power += p - n0;
  power = std::max(power, n0);
  n0 = std::max(n0, SpreadFloor * power);
  for (double p : profile_) all += std::max(p, 0.0);
  for (int k = 0; k <= 2 * FineReach; ++k) share[k] = std::max(profile_[k], 0.0) / all;
  // Each bin complex Gaussian of power N0 + S under the pattern: the
  // log-likelihood over noise alone, |c|^2 S / (N0 (N0 + S)) - ln(1 + S / N0).
  ChooseBest(d, [&](int h) {
    const int a = FilterBank::FineBinOf(bank_.ToneOf(h, 0)), b = FilterBank::FineBinOf(bank_.ToneOf(h, 1));
    const double weight = a == b ? 1 : 0.5;  // of the symbol's power on each tone
    double l = 0;
    for (int j = std::min(a, b) - FineReach; j <= std::max(a, b) + FineReach; ++j) {
      double s = 0;
      if (std::abs(j - a) <= FineReach) s += share[j - a + FineReach];
      if (a != b && std::abs(j - b) <= FineReach) s += share[j - b + FineReach];
      s *= weight * power;
      l += spectrum.Power[j] * s / (n0 * (n0 + s)) - std::log1p(s / n0);
    }
    return l;
  });
}

void Detector::Cancelling(const CarrierNotch& notch, double offset) {
  std::fill(std::begin(residue_), std::end(residue_), 0.0);
  for (int i = 0; i < notch.Lines(); ++i) {
    // A steady line of amplitude A through a unit-energy filter at its
    // frequency: A^2 (sum env)^2 / sum env^2, about A^2 L2 / 1.5.
    const double own = notch.LineAmplitude(i) * notch.LineAmplitude(i) * bank_.SymbolLen2();
    for (int u = 0; u < Tones; ++u)
      if (std::abs(notch.LineHz(i) - bank_.ToneHz(u) - offset) <= NearLineHz)
        residue_[u] = std::max(residue_[u], ResidueRatio * own);
  }
}

void Detector::Lock(double k2, double meanPattern) {
  amplitude2_ = shownAmplitude2_ = k2;
  meanPattern_ = meanPattern;
  learned_ = 1;
}

double Detector::N0() const { return std::max({noise_, amplitude2_ / MaxMatchedSnr, 1e-12}); }

void Detector::UpdateNoise(const Window& w, double gain) {
  for (int p = 0; p < Probes; ++p) {
    const double e = std::norm(w.Whole[Tones + p]);
    probe_[p] = gain >= 1 ? e : probe_[p] + (e - probe_[p]) * gain;
  }
  probeSpread_ = gain >= 1 ? 1 : (1 - gain) * (1 - gain) * probeSpread_ + gain * gain;
  // Each side's probes averaged on their own, and the quieter side taken:
  // a neighbouring station or a carrier beside the band raises one side
  // only. Stations on both sides light some probes of each: once the
  // averages are steady enough to tell, those far over the quietest are
  // then left out of their side's mean, where at least two are left (one
  // alone, the quietest itself, would take the noise for lower than it is;
  // so would two beside a clean side of four).
  const double quietest = *std::min_element(std::begin(probe_), std::end(probe_));
  const double lit = probeSpread_ <= SteadyProbes ? LitProbe * quietest : 1e300;
  double all[2] = {}, unlit[2] = {};
  int clear[2] = {};
  for (int p = 0; p < Probes; ++p) {
    const int side = p / (Probes / 2);
    all[side] += probe_[p];
    if (probe_[p] <= lit) unlit[side] += probe_[p], ++clear[side];
  }
  const bool bothLit = clear[0] < Probes / 2 && clear[1] < Probes / 2;
  noise_ = 1e300;
  for (int side = 0; side < 2; ++side)
    noise_ = std::min(noise_, bothLit && clear[side] >= 2 ? unlit[side] / clear[side] : all[side] / (Probes / 2));
}

Decision Detector::Decide(const Window& w, bool coherent, const Spectrum& spectrum) const {
  const double n0 = N0();
  // Log-likelihood ratio of pattern h at amplitude squared k2: one phase for
  // the pair, or (tolerant of a timing error) one for each tone at half the
  // amplitude.
  auto likelihood = [&](int h, double k2) {
    const int a = bank_.ToneOf(h, 0), b = bank_.ToneOf(h, 1);
    const double k = std::sqrt(k2);
    return (coherent || a == b ? LogI0(2 * k * std::abs(bank_.Combine(w.Whole, h)) / n0)
                               : LogI0(k * std::abs(w.Whole[a]) / n0) + LogI0(k * std::abs(w.Whole[b]) / n0)) -
           k2 * bank_.Energy(h) / n0;
  };
  // A symbol far weaker than the averaged amplitude (a fade) is decided at
  // its own: at the average, every pattern's likelihood would rest on the
  // energy term, which favours the pairs of two tones.
  int strongest = 0;
  const double own = std::max(bank_.BestEnergy(w.Whole, true, 0, &strongest) - n0, 0.0) / bank_.Energy(strongest);
  // So is a strong symbol whose own amplitude is clearly not the average
  // (by three of its estimate's standard deviations, sqrt(2 N0 / own)):
  // at a wrong amplitude the energy term, not the tones, would decide.
  const double k2 =
      own * FadeRatio < amplitude2_ || std::abs(own - amplitude2_) > 3 * std::sqrt(2 * n0 / std::max(own, n0)) * amplitude2_
          ? own : amplitude2_;
  Decision d{0, -1e300, 0, 0, 0, 0};
  const bool spreading = spreading_, fading = !spreading && Fading();
  if (spreading) {
    SpreadPair(spectrum, n0, d);
  } else if (fading) {
    const double rho = QuarterCorrelation();
    ChooseBest(d, [&](int h) { return QuarterLikelihood(spectrum, h, amplitude2_, n0, rho); });
  } else {
    ChooseBest(d, [&](int h) { return likelihood(h, k2); });
  }
  // While spreading or fading, the squelch weighs the decision's own
  // likelihood: at the averaged amplitude a symbol in a fade is far below
  // noise, and it closed the squelch on the strong symbol beside it too.
  // A faded symbol still steers nothing: near a fade's bottom the channel's
  // phase turns fast, and a strong signal's loops slipped a tone step on it.
  d.Steering = spreading ? d.Best : likelihood(d.Pair, amplitude2_);
  d.Likelihood = fading ? d.Best : d.Steering;
  d.Energy = std::norm(bank_.Combine(w.Whole, d.Pair)) / (bank_.Energy(d.Pair) * n0);
  if (spreading) return d;  // the spectra weigh a pair's tones each on its own already
  // The patterns assume the two tones of a pair equally strong. A channel
  // of two paths can fade one of them against the other, and the pair then
  // reads as its stronger tone alone: a lone tone with another tone clearly
  // there beside it is taken as that pair.
  const int t = bank_.ToneOf(d.Pair, 0);
  if (t == bank_.ToneOf(d.Pair, 1)) {
    // A faded tone's random FM spreads it to both sides alike; a second
    // tone next to it stands out over the filter as far on the other side.
    auto mirror = [&](int u) {
      const int m = 2 * t - u;
      if (std::abs(u - t) > 2 || m < -1 || m > Tones) return 0.0;
      return static_cast<double>(std::norm(w.Whole[m < 0 ? Below : m == Tones ? Above : m]));
    };
    // Against the noise itself, not N0() (which a clean signal raises):
    // a tone far from the lone one sees next to none of its spread.
    const double noise = std::max(noise_, 1e-12), lone = std::norm(w.Whole[t]);
    int other = -1;
    double loudest = 0;
    for (int u = 0; u < Tones; ++u) {
      const double e = std::norm(w.Whole[u]);
      const bool near = std::abs(u - t) <= 2;
      if (u != t && e > loudest && e > SecondToneLevel * noise && e > residue_[u] &&
          e > (near ? SecondToneRatio : Leakage) * lone && (!near || e > MirrorRatio * mirror(u)))
        loudest = e, other = u;
    }
    if (other >= 0) d.Pair = bank_.PatternOf(t, other);
  }
  return d;
}

void Detector::Learn(const Window& w, const Spectrum& spectrum, int pair) {
  const double n0 = N0(), e = bank_.Energy(pair);
  // A lone tone, or each tone of a pair whose spreads do not overlap (at a
  // quarter of a lone tone's power), adds to the profile. An outer tone's
  // bins outside the band may hold a station beside it: its inner side is
  // taken for both (the fading spreads a tone alike to both sides).
  const int a = bank_.ToneOf(pair, 0), b = bank_.ToneOf(pair, 1);
  if (a == b || std::abs(a - b) * FineSteps >= 2 * FineReach)
    for (int t : {a, b}) {
      const double gain = std::max(1.0 / ++profiled_, ProfileGain), scale = a == b ? 1 : 4;
      const float* around = &spectrum.Power[FilterBank::FineBinOf(t) - FineReach];
      for (int d = 0; d <= 2 * FineReach; ++d) {
        const bool outside = (t == 0 && d < FineReach) || (t == Tones - 1 && d > FineReach);
        const float p = around[outside ? 2 * FineReach - d : d];
        profile_[d] += (scale * (p - noise_) - profile_[d]) * gain;
      }
      if (a == b) break;
    }
  UpdateSpreading();
  const double zz = std::norm(bank_.Combine(w.Whole, pair));
  const double k2 = std::max((zz - n0 * e) / (e * e), 0.0);
  // |a.c|^2 of a steady K varies by (N0 e)^2 + 2 K^2 e^3 N0.
  const double fadeGain = std::max(1.0 / ++faded_, FadeGain);
  fadeMean_ += (k2 - fadeMean_) * fadeGain;
  fadeSquare_ += (k2 * k2 - fadeSquare_) * fadeGain;
  fadeNoise_ += ((n0 * n0 * e * e + 2 * k2 * e * e * e * n0) / (e * e * e * e) - fadeNoise_) * fadeGain;
  // Neighbouring quarters' a.c: z_q z_r* against what the same gain in both
  // would give, each from its own power less the noise (E_q the energies).
  double lag = 0, same = 0;
  for (int q = 0; q + 1 < Quarters; ++q) {
    const double eq = bank_.QuarterEnergy(pair, q), er = bank_.QuarterEnergy(pair, q + 1);
    const std::complex<double> zq = bank_.Combine(spectrum.Quarter[q], pair), zr = bank_.Combine(spectrum.Quarter[q + 1], pair);
    lag += (zq * std::conj(zr)).real();
    same += 0.5 * ((std::norm(zq) - n0 * eq) * er / eq + (std::norm(zr) - n0 * er) * eq / er);
  }
  quarterLag_ += (lag - quarterLag_) * fadeGain;
  quarterSame_ += (same - quarterSame_) * fadeGain;
  amplitude2_ += (k2 - amplitude2_) * AmplitudeGain;
  // The slow averages alone would show an over's start several dB off for
  // dozens of symbols: the lock's estimate rests on few symbols (and noise
  // before the signal), and an over opens with idle (a lone tone, twice a
  // pair's energy).
  const double gain = std::max(1.0 / ++learned_, AmplitudeGain);
  shownAmplitude2_ += (k2 - shownAmplitude2_) * gain;
  meanPattern_ += (e - meanPattern_) * gain;
}

double Detector::Snr(double noiseBandwidth) const {
  if (noise_ <= 0) return -99;
  // Signal power 2 K^2 E / L2 (int16 units squared); noise in 2500 Hz from N0
  // through the low-pass filter's noise bandwidth.
  const double signal = 2 * shownAmplitude2_ * meanPattern_ / bank_.SymbolLen2();
  const double noise = noise_ / noiseBandwidth * 2500 / (InputRate / 2);
  return 10 * std::log10(std::max(signal, 1e-12) / noise);
}
}  // namespace deep
