// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver's matched-filter bank and pattern combiner.
#include "rx/deep/filter_bank.h"

#include <algorithm>
#include <cmath>

#include "modem/tables.h"
#include "modem/windows.h"

namespace deep {
namespace {
// z t written out: the same products as the complex operator's without its
// check for infinities, so that a loop over bins goes in parallel.
cfloat Times(cfloat z, cfloat t) {
  return cfloat(z.real() * t.real() - z.imag() * t.imag(), z.real() * t.imag() + z.imag() * t.real());
}
}  // namespace

FilterBank::FilterBank(const SpeedProfile& profile)
    : symbolLen_(profile.SymbolLen), symbolLen2_(profile.SymbolLen / Decimation) {
  const float* offs = profile.ToneOffsets;
  spacing_ = offs[1] - offs[0];
  for (int k = 0; k < Tones; ++k) toneHz_[k] = offs[k];
  for (int j = 0; j < Probes / 2; ++j) {  // noise probes 6..9 steps out on each side
    toneHz_[Tones + j] = -(9 - j) * spacing_;
    toneHz_[Tones + Probes / 2 + j] = (6 + j) * spacing_;
  }
  toneHz_[Below] = offs[0] - spacing_;  // one step outside the band, for the ambiguity
  toneHz_[Above] = offs[8] + spacing_;

  envelope_.resize(symbolLen_ + 1);
  for (unsigned k = 0; k < symbolLen_; ++k) envelope_[k] = SymbolEnvelope(profile.Shape, k, symbolLen_);
  envelope_[symbolLen_] = 0;

  // Gram matrix of the unit-energy tone functions (real part) over one
  // symbol, and over each quarter (a baseband sample m stands for the input
  // from 16 m - 8 to 16 m + 7).
  const unsigned halfLen = symbolLen2_ / 2;
  quarterEnd_[0] = halfLen / 2;
  quarterEnd_[1] = halfLen;
  quarterEnd_[2] = halfLen + (symbolLen2_ - halfLen) / 2;
  quarterEnd_[3] = symbolLen2_;
  double gram[Tones][Tones], quarterGram[Quarters][Tones][Tones], norm = 0;
  for (unsigned u = 0; u < symbolLen_; ++u) norm += envelope_[u] * envelope_[u];
  for (int k = 0; k < Tones; ++k)
    for (int l = 0; l < Tones; ++l) {
      double s = 0, q[Quarters] = {};
      for (unsigned u = 0; u < symbolLen_; u += 4) {
        const double v = envelope_[u] * envelope_[u] * std::cos(2 * Pi * (offs[k] - offs[l]) * u / InputRate);
        s += v;
        int quarter = 0;
        while (quarter + 1 < Quarters && u + Decimation / 2 >= Decimation * quarterEnd_[quarter]) ++quarter;
        q[quarter] += v;
      }
      gram[k][l] = 4 * s / norm;
      for (int i = 0; i < Quarters; ++i) quarterGram[i][k][l] = 4 * q[i] / norm;
    }
  for (int h = 0; h < PairCount; ++h) {
    const int a = PairTable[h].First - 1, b = PairTable[h].Second - 1;
    pairTone_[h][0] = a;
    pairTone_[h][1] = b;
    patternOf_[a][b] = patternOf_[b][a] = h;
    energy_[h] = a == b ? gram[a][a] : 0.25 * (gram[a][a] + gram[b][b] + 2 * gram[a][b]);
    for (int i = 0; i < Quarters; ++i) {
      const auto& g = quarterGram[i];
      quarterEnergy_[h][i] = a == b ? g[a][a] : 0.25 * (g[a][a] + g[b][b] + 2 * g[a][b]);
    }
  }

  toneTable_.resize(static_cast<size_t>(Bins) * symbolLen2_);
  for (int b = 0; b < Bins; ++b)
    for (unsigned m = 0; m < symbolLen2_; ++m) {
      const double ph = -2 * Pi * toneHz_[b] * Decimation * m / InputRate;
      toneTable_[m * Bins + b] = cfloat(static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph)));
    }

  // The spectrum's bins, and the power a steady tone leaves in those beside
  // its own: |sum env^2 e^(i 2 pi d f u)|^2 / (sum env^2)^2 at d bins off.
  const double fine = spacing_ / FineSteps;  // Hz between bins
  fineTable_.resize(static_cast<size_t>(FineBins) * symbolLen2_);
  for (unsigned m = 0; m < symbolLen2_; ++m)
    for (int j = 0; j < FineBins; ++j) {
      const double ph = -2 * Pi * (offs[0] + (j - FineReach) * fine) * Decimation * m / InputRate;
      fineTable_[m * FineBins + j] = cfloat(static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph)));
    }
  double skirts = 0;
  for (int d = -FineReach; d <= FineReach; ++d) {
    std::complex<double> s = 0;
    for (unsigned u = 0; u < symbolLen_; u += 4) s += envelope_[u] * envelope_[u] * std::polar(1.0, 2 * Pi * d * fine * u / InputRate);
    skirts += std::norm(4.0 * s) / (norm * norm);
  }
  steadyShare_ = 1 / skirts;

  // Centres of mass of the halves a spectrum's Slope makes with the
  // window's Whole: the envelope squared weighted by 1/2 -+ the time from
  // the middle (symbols).
  double c[2] = {0, 0}, e[2] = {0, 0};
  for (unsigned u = 0; u < symbolLen_; ++u)
    for (int half = 0; half < 2; ++half) {
      const double weight = envelope_[u] * envelope_[u] * (0.5 + (2 * half - 1) * SlopeOf(u));
      c[half] += u * weight;
      e[half] += weight;
    }
  slopeDistance_ = c[1] / e[1] - c[0] / e[0];

  // Each tone's phase as the symbol's start moves by t L / 2048, |t| <= Turns.
  turn_.resize((2 * Turns + 1) * Tones);
  for (int t = -Turns; t <= Turns; ++t)
    for (int k = 0; k < Tones; ++k)
      turn_[(t + Turns) * Tones + k] = std::polar(1.0f, static_cast<float>(2 * Pi * toneHz_[k] * t * TurnStep() / InputRate));
}

bool FilterBank::Available(const FrontEnd& in, double start) const {
  const double m0 = std::ceil(start / Decimation);
  return m0 >= in.First() && m0 + symbolLen2_ <= in.Count() && in.Count() - m0 <= in.Size();
}

void FilterBank::Correlate(const FrontEnd& in, double start, double offset, Window& w, Spectrum* spectrum) const {
  const double m0 = std::ceil(start / Decimation);
  const double phi = Decimation * m0 - start;  // 0..16 input samples from the symbol start to decimated sample m0
  const uint64_t first = static_cast<uint64_t>(m0);
  // The offset's rotation, advanced by recurrence in double.
  const double step = -2 * Pi * offset * Decimation / InputRate;
  std::complex<double> rot = std::polar(1.0, -2 * Pi * offset * phi / InputRate);
  const std::complex<double> turn = std::polar(1.0, step);
  double norm = 0;
  std::fill(&w.Half[0][0], &w.Half[0][0] + 2 * Bins, cfloat());
  cfloat fine[FineBins] = {};
  // The first and third quarters' tones; the others are what their halves hold besides.
  cfloat quarter[2][Tones] = {};
  cfloat slope[Tones] = {};
  for (unsigned m = 0; m < symbolLen2_; ++m) {
    const double u = Decimation * m + phi;
    const unsigned k = static_cast<unsigned>(u);
    const double env = envelope_[k] + (u - k) * (envelope_[k + 1] - envelope_[k]);
    norm += env * env;
    const cfloat z = in.At(first + m) * cfloat(static_cast<float>(env * rot.real()), static_cast<float>(env * rot.imag()));
    rot *= turn;
    cfloat* half = w.Half[m < symbolLen2_ / 2 ? 0 : 1];
    const cfloat* table = &toneTable_[m * Bins];
    for (int b = 0; b < Bins; ++b) half[b] += Times(z, table[b]);
    if (spectrum) {
      const cfloat sloped = z * static_cast<float>(SlopeOf(u));
      for (int b = 0; b < Tones; ++b) slope[b] += Times(sloped, table[b]);
      const cfloat* f = &fineTable_[m * FineBins];
      for (int j = 0; j < FineBins; ++j) fine[j] += Times(z, f[j]);
      if (m < quarterEnd_[0] || (m >= quarterEnd_[1] && m < quarterEnd_[2])) {
        cfloat* q = quarter[m < quarterEnd_[0] ? 0 : 1];
        for (int b = 0; b < Tones; ++b) q[b] += Times(z, table[b]);
      }
    }
  }
  const double scale = norm > 0 ? 1 / std::sqrt(norm) : 0;
  if (spectrum)
    for (int j = 0; j < FineBins; ++j) spectrum->Power[j] = static_cast<float>(std::norm(fine[j]) * scale * scale);
  for (int b = 0; b < Bins; ++b) {
    const cfloat fix = std::polar(static_cast<float>(scale), static_cast<float>(-2 * Pi * toneHz_[b] * phi / InputRate));
    w.Half[0][b] *= fix;
    w.Half[1][b] *= fix;
    w.Whole[b] = w.Half[0][b] + w.Half[1][b];
    if (spectrum && b < Tones) {
      spectrum->Slope[b] = slope[b] * fix;
      for (int k = 0; k < 2; ++k) {
        spectrum->Quarter[2 * k][b] = quarter[k][b] * fix;
        spectrum->Quarter[2 * k + 1][b] = w.Half[k][b] - spectrum->Quarter[2 * k][b];
      }
    }
  }
}

int FilterBank::CorrelateSymbols(const FrontEnd& in, double latest, int symbols, double offset, double shift,
                                 Window* w) const {
  int used = 0;
  for (int s = 0; s < symbols; ++s) {
    const double start = latest - s * static_cast<double>(symbolLen_) + shift;
    if (Available(in, start)) Correlate(in, start, offset, w[used++]);
  }
  return used;
}

void FilterBank::Turn(const cfloat* c, int t, cfloat* out) const {
  const cfloat* r = &turn_[(t + Turns) * Tones];
  for (int k = 0; k < Tones; ++k) out[k] = c[k] * r[k];
}

double FilterBank::FrequencyError(const Window& w, const Spectrum& spectrum, int pair) const {
  const std::complex<double> whole = Combine(w.Whole, pair), slope = Combine(spectrum.Slope, pair);
  return std::arg((0.5 * whole + slope) * std::conj(0.5 * whole - slope)) / (2 * Pi * slopeDistance_ / InputRate);
}

std::complex<double> FilterBank::Combine(const cfloat* c, int pair) const {
  const int a = pairTone_[pair][0], b = pairTone_[pair][1];
  if (a == b) return std::complex<double>(c[a]);
  return 0.5 * (std::complex<double>(c[a]) + std::complex<double>(c[b]));
}

double FilterBank::BestEnergy(const cfloat* c, bool coherent, double idleBonus, int* pattern) const {
  double best = 0;
  for (int h = 0; h < PairCount; ++h) {
    double e;
    if (coherent) {
      e = std::norm(Combine(c, h)) / energy_[h];
    } else {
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
}  // namespace deep
