// SPDX-License-Identifier: GPL-3.0-or-later
// The transmitter driven as kemro-cli encode drives it, into memory; the
// channel in double precision; Levenshtein distance for character errors.
#include "support/deep_channel.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

#include "audio/virtual_backend.h"
#include "cli/options.h"
#include "cli/transmit.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "station/switching.h"
#include "ui/form.h"

namespace {
// Makes test signals from text, sends them through a simulated radio channel and scores what was
// decoded. RenderText runs the global station against a virtual audio device whose sink collects
// the samples. ApplyChannel then works in a fixed order: padding, fading and frequency shift,
// resampling, interference, and last the scaling, noise and level drops. One seeded generator
// feeds the first fading path, the second and then the noise, so changing the order of draws
// changes the result for a given seed.
constexpr double Pi = 3.14159265358979323846;
constexpr double Rate = 8000;

// The analytic signal x + i H(x) by a windowed Hilbert transformer of 255 taps.
std::vector<std::complex<double>> Analytic(const std::vector<double>& x) {
  constexpr int Half = 127;
  double h[Half + 1] = {};
  // The ideal Hilbert response is zero at even distances, so only odd taps are filled. The
  // Blackman window would reach zero at n = 128, just past the last tap.
  for (int n = 1; n <= Half; n += 2)
    h[n] = 2 / (Pi * n) * (0.42 + 0.5 * std::cos(Pi * n / (Half + 1)) + 0.08 * std::cos(2 * Pi * n / (Half + 1)));
  const long len = static_cast<long>(x.size());
  std::vector<std::complex<double>> a(x.size());
  for (long i = 0; i < len; ++i) {
    double im = 0;
    for (int n = 1; n <= Half; n += 2) {
      const double before = i - n >= 0 ? x[i - n] : 0, after = i + n < len ? x[i + n] : 0;
      // The response is antisymmetric, so one stored tap serves both sides. Using samples from
      // before and after i keeps the imaginary part aligned with x[i], without a filter delay.
      im += h[n] * (before - after);
    }
    a[i] = {x[i], im};
  }
  return a;
}

}  // namespace

std::vector<std::complex<double>> WattersonPath(size_t n, double spread, double rate, std::mt19937& rng) {
  constexpr double Slow = 100;  // samples/s of the gain before interpolation
  // The power spectrum exp(-f^2 / (2 s^2)), s = spread / 2, is |H|^2 of a
  // Gaussian impulse response of width 1 / (2 sqrt(2) pi s), s.
  const double sigmaT = 1 / (2 * std::sqrt(2.0) * Pi * (spread / 2));
  // Cut at four standard deviations: a spread of 1 Hz gives sigmaT of about 0.225 s, half = 91 and
  // 183 taps. The spread must be above 0, as it is a divisor.
  const int half = static_cast<int>(std::ceil(4 * sigmaT * Slow));
  std::vector<double> taps(2 * half + 1);
  double e = 0;
  for (int k = -half; k <= half; ++k) e += (taps[k + half] = std::exp(-0.5 * (k / Slow / sigmaT) * (k / Slow / sigmaT))) * taps[k + half];
  for (double& t : taps) t /= std::sqrt(2 * e);  // white input of unit power per part: output power 1/2
  std::normal_distribution<double> g;
  // The two extra gains let the interpolation below read gain[j + 1] up to the last sample.
  const size_t slow = static_cast<size_t>(n / rate * Slow) + 2;
  // The surplus of white values gives every gain a full filter window, so the fading has no
  // build-up at the start.
  std::vector<std::complex<double>> white(slow + taps.size()), gain(slow);
  for (auto& w : white) w = {g(rng), g(rng)};
  for (size_t i = 0; i < slow; ++i)
    for (size_t k = 0; k < taps.size(); ++k) gain[i] += taps[k] * white[i + k];
  std::vector<std::complex<double>> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / rate * Slow;
    const size_t j = static_cast<size_t>(t);
    // At 8000 samples/s there are 80 samples between gains: i = 120 gives t = 1.5, halfway from
    // gain[1] to gain[2].
    out[i] = gain[j] + (t - j) * (gain[j + 1] - gain[j]);
  }
  return out;
}

std::vector<int16_t> RenderText(const std::string& text, int speedItem, unsigned centre) {
  TransmitOptions o;
  o.SpeedIndex = speedItem;
  o.Centre = centre;
  TheStation().ResetRecord();
  MemoryForm form;
  VirtualAudio audio;
  std::vector<int16_t> out;
  {
    CliEngineIo io(&audio);
    SetUpTransmission(o, text);
    // Set before the start, so that the first samples played are collected too.
    audio.PlaybackSink = [&out](const int16_t* s, unsigned n) { out.insert(out.end(), s, s + n); };
    StartTransmission(o);
    TransmitTail tail(o);
    // Plays one symbol length at a time, passing Played 0 and 1 in turn, until it reports the end.
    for (unsigned b = 0;; b = 1 - b) {
      audio.Advance(TheStation().Speed().SymbolLen);
      if (tail.Played(b)) break;
    }
    Button1Click();
  }
  return out;
}

std::string TestText(unsigned n, uint32_t seed) {
  static const char Letters[] = "ETAOINSHRDLUCMFWYPVBGKJQXZ";
  static const char Others[] = "0123456789,.'/)(?@=";
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n) {
    const unsigned len = 1 + rng() % 8;
    for (unsigned i = 0; i < len && text.size() < n; ++i) {
      if (rng() % 8 == 0) {
        // The - 1 keeps the string's terminating zero out of the draw.
        text += Others[rng() % (sizeof Others - 1)];
        continue;
      }
      // One draw after the other, in this order, so that every build makes the same text.
      const unsigned among = rng() % 2 ? 9 : 26;  // the nine commonest letters half the time
      text += Letters[rng() % among];
    }
    // A space is added only while there is room, so the length is exactly n; the last character
    // may be a space.
    if (text.size() < n) text += ' ';
  }
  return text;
}

std::vector<int16_t> ApplyChannel(const std::vector<int16_t>& tx, const Channel& c) {
  const size_t lead = static_cast<size_t>(std::lround(c.LeadSamples)), tail = static_cast<size_t>(c.TailSamples);
  std::vector<double> x(lead + tx.size() + tail, 0.0);
  double power = 0;
  for (size_t i = 0; i < tx.size(); ++i) {
    x[lead + i] = tx[i];
    power += static_cast<double>(tx[i]) * tx[i];
  }
  // Measured over the transmitted samples alone, without lead and tail and before fading; the
  // levels and the SNR below refer to it.
  power /= std::max<size_t>(tx.size(), 1);

  std::mt19937 rng(c.Seed);
  if (c.OffsetHz != 0 || c.DriftHzPerMin != 0 || c.FadeSpreadHz > 0) {
    std::vector<std::complex<double>> a = Analytic(x), g1, g2;
    const long delay = std::lround(c.FadeDelayMs * Rate / 1000);
    if (c.FadeSpreadHz > 0) {
      g1 = WattersonPath(a.size(), c.FadeSpreadHz, Rate, rng);
      g2 = WattersonPath(a.size(), c.FadeSpreadHz, Rate, rng);
    }
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      std::complex<double> v = a[i];
      // The second path is silent until the delay has passed; 2 ms is 16 samples.
      if (!g1.empty()) v = g1[i] * a[i] + g2[i] * (static_cast<long>(i) >= delay ? a[i - delay] : 0.0);
      x[i] = (v * std::polar(1.0, phase)).real();
      // Summing the phase step by step keeps the tone continuous while its frequency drifts: at 6
      // Hz per minute the shift has grown by 1 Hz after 10 s.
      phase = std::fmod(phase + 2 * Pi * (c.OffsetHz + c.DriftHzPerMin * i / Rate / 60) / Rate, 2 * Pi);
    }
  }
  if (c.ClockPpm != 0) {
    // A fast clock takes more samples of the same signal: at 100 ppm 80000 samples become about
    // 80008, and tones read slightly low.
    const double ratio = 1 + c.ClockPpm * 1e-6;
    std::vector<float> in(x.begin(), x.end()), out(static_cast<size_t>(x.size() * ratio) + 16);
    SRC_DATA d{};
    d.data_in = in.data();
    d.data_out = out.data();
    d.input_frames = static_cast<long>(in.size());
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = ratio;
    src_simple(&d, SRC_SINC_BEST_QUALITY, 1);
    x.assign(out.begin(), out.begin() + d.output_frames_gen);
  }

  // What else the receiver hears, at levels relative to the signal's power.
  if (c.CarrierDb > -100) {
    // A cosine of amplitude a has power a * a / 2, hence the factor 2. It is added after shift and
    // resampling, so it stays exactly at CarrierHz.
    const double a = std::sqrt(2 * power * std::pow(10, c.CarrierDb / 10));
    for (size_t i = 0; i < x.size(); ++i) x[i] += a * std::cos(2 * Pi * c.CarrierHz * i / Rate + 0.3);
  }
  if (c.Neighbour && !c.Neighbour->empty()) {
    double p = 0;
    for (int16_t v : *c.Neighbour) p += static_cast<double>(v) * v;
    const double a = std::sqrt(power * std::pow(10, c.NeighbourDb / 10) / (p / c.Neighbour->size()));
    for (size_t i = 0; i < x.size(); ++i) x[i] += a * (*c.Neighbour)[i % c.Neighbour->size()];
  }

  // Noise of rms 2000 unless the signal would then clip (its peak after
  // the channel: a fading peak too); 2500 Hz is 0.625 of the 4000 Hz band.
  double peak = 1;
  for (double v : x) peak = std::max(peak, std::abs(v));
  double scale = 1, sigma = 0;
  if (c.SnrDb < 100) {
    const double snr = std::pow(10, c.SnrDb / 10);
    sigma = 2000;
    scale = std::sqrt(snr * 0.625 * sigma * sigma / power);
    if (scale * peak > 28000) {
      scale = 28000 / peak;
      // Lowers the noise with the signal, which keeps the SNR. A signal of rms 10000 and peak
      // 30000 at 20 dB would peak at 47434; it is scaled by 0.933 instead, with sigma about 1181.
      sigma = std::sqrt(scale * scale * power / (snr * 0.625));
    }
  }
  std::normal_distribution<double> g(0, sigma);
  std::vector<int16_t> out(x.size());
  // A receiver's AGC pumping: the whole input AgcStepDb down for 1.3 s of every 3.7 s.
  const double down = std::pow(10, -c.AgcStepDb / 20);
  for (size_t i = 0; i < x.size(); ++i) {
    // The first drop starts at 2.4 s and lasts to 3.7 s. The gain acts on signal and noise
    // together, so the SNR stays the same.
    const double gain = c.AgcStepDb > 0 && std::fmod(i / Rate, 3.7) >= 2.4 ? down : 1;
    const double v = std::round(gain * (scale * x[i] + (sigma > 0 ? g(rng) : 0)));
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

std::vector<int16_t> Noise(size_t n, double rms, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, rms);
  std::vector<int16_t> out(n);
  for (auto& s : out) s = static_cast<int16_t>(std::clamp(std::round(g(rng)), -32768.0, 32767.0));
  return out;
}

double CharacterErrorRate(const std::string& reference, const std::string& decoded) {
  std::vector<size_t> row(decoded.size() + 1);
  // Turning an empty reference into the first j decoded characters takes j insertions.
  for (size_t j = 0; j <= decoded.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= reference.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= decoded.size(); ++j) {
      const size_t up = row[j];
      // One row is enough: before the write row[j] still belongs to the previous reference
      // character, and up saves it as the next diagonal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] != decoded[j - 1])});
      diagonal = up;
    }
  }
  // May exceed 1 when much extra text is decoded: "E" against "TTT" gives 3. An empty reference
  // gives 0 whatever was decoded.
  return reference.empty() ? 0 : static_cast<double>(row[decoded.size()]) / reference.size();
}
