// SPDX-License-Identifier: GPL-3.0-or-later
// make bench: the SNR (2500 Hz) at 1 % character errors of the deep and the
// described receiver on the same recordings (the transmitter's own output
// through a channel, 500-character texts, 3 x Seeds noise seeds a point, 1 dB
// steps), in five channel conditions at each speed and at the edges of what
// the deep receiver tracks (+-20 Hz, a sound card's clock +-1000 ppm off),
// beside the ideal detector's figure from a symbol-level simulation; both
// receivers on Watterson fading; the deep receiver's tracking, latency,
// squelch on ten minutes of noise and of dithered silence, and cost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "modem/modem_state.h"
#include "modem/tables.h"
#include "rx/deep_receiver.h"
#include "rx/run.h"
#include "station/headless.h"
#include "station/station.h"
#include "support/deep_channel.h"
#include "ui/form.h"

namespace {
int Seeds = 5;  // noise seeds a point; `quick` takes 2
// The white-noise table takes this many times as many: its 1 % points are
// asked to hold 0.1 dB, and 2500 characters (about 25 errors at 1 %) move
// them by about 0.2 dB from text to text.
constexpr int WhiteSeeds = 3;
constexpr int IdealSeeds = 40;  // symbol-level trials are cheap: a smoother figure
constexpr double Target = 0.01;
constexpr double Pi = 3.14159265358979323846;
const char* const SpeedNames[3] = {"1", "2", "4"};
// The speeds the white and carrier sections measure (all unless some are named).
bool SpeedChosen[3] = {true, true, true};

std::string DeepCopy(int item, const std::vector<int16_t>& audio, size_t block = CaptureBlockLen) {
  std::string out;
  DeepReceiver rx(SpeedProfiles[item], 1000, [&out](char m, char) { out += m; });
  for (size_t i = 0; i < audio.size(); i += block) rx.Feed(audio.data() + i, std::min(block, audio.size() - i));
  return out;
}

// The described receiver as kemro-cli decode runs it (AFC and AutoSync on),
// as an object of its own so that several run at once; the speed in force
// is the shared record's.
std::string DescribedCopy(const std::vector<int16_t>& audio) {
  Canvas waterfall{320, 20}, sync{128, 64}, tones{80, 64};
  MemoryTextBox main, alt;
  auto rx = std::make_unique<Receiver>();
  SetReceiverOutputs(*rx, {&waterfall, &TheStation().Record(), &sync, &tones, &main, &alt});
  rx->SyncOffset = TheStation().Speed().Profile.SyncOffset;
  rx->AfcOn = rx->AutoSyncOn = rx->PrintOn = true;
  SetReceiverCentre(*rx, TheStation().Speed(), 1000);
  const unsigned n = TheStation().Speed().SymbolLen;
  for (size_t i = 0; i + n <= audio.size(); i += n) RunReceiver(*rx, TheStation().Speed(), audio.data() + i);
  return main.Text();
}

// The engine started at a speed over in-memory controls: the described
// receiver's speed, read by every run.
struct Engine {
  explicit Engine(int item) { StartEngine(static_cast<size_t>(item), std::nullopt); }
  MemoryForm form;
};

struct Rates {
  double Deep = 0, Described = 0;
};

// Runs the jobs on at most Workers threads (the machine is shared).
constexpr unsigned Workers = 6;
void RunAll(std::vector<std::function<void()>>& jobs) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::min<size_t>(Workers, jobs.size()); ++t)
    threads.emplace_back([&] {
      for (size_t j; (j = next++) < jobs.size();) jobs[j]();
    });
  for (auto& t : threads) t.join();
}

// Mean character error rates over `seeds` noise seeds at one SNR, both
// receivers on the same recordings.
Rates ErrorRates(int item, const std::vector<int16_t>& tx, const std::string& text, Channel c, double snr, int seeds) {
  std::vector<Rates> each(seeds);
  std::vector<std::function<void()>> jobs;
  for (int s = 1; s <= seeds; ++s)
    jobs.push_back([&, s] {
      Channel own = c;
      own.SnrDb = snr;
      own.Seed = static_cast<uint32_t>(s);
      const std::vector<int16_t> audio = ApplyChannel(tx, own);
      each[s - 1] = {CharacterErrorRate(text, DeepCopy(item, audio)), CharacterErrorRate(text, DescribedCopy(audio))};
    });
  RunAll(jobs);
  Rates sum;
  for (const Rates& v : each) {
    sum.Deep += v.Deep / seeds;
    sum.Described += v.Described / seeds;
  }
  return sum;
}

// The SNR at 1 %: the lowest whole dB walking down from `from` while the
// rate holds (or up until it does), then linear in the rate between it and
// the step below, where the rate exceeds 1 %. NaN when 20 dB up it still
// does not hold.
double Threshold(const std::function<double(int)>& rate, int from) {
  int snr = from;
  while (rate(snr) > Target && snr < from + 20) ++snr;
  if (rate(snr) > Target) return std::nan("");
  while (rate(snr - 1) <= Target && snr > from - 20) --snr;
  const double held = rate(snr), failed = rate(snr - 1);
  return snr - (Target - held) / (failed - held);
}

// A threshold as the tables print it.
std::string Db(double snr) {
  if (std::isnan(snr)) return "not reached";
  char s[16];
  std::snprintf(s, sizeof s, "%.1f", snr);
  return s;
}

// Both receivers' thresholds in one condition, `seeds` a point; each SNR's recordings are made once.
std::pair<double, double> Thresholds(int item, const std::vector<int16_t>& tx, const std::string& text, const Channel& c,
                               int deepFrom, int describedFrom, int seeds) {
  std::map<int, Rates> seen;
  auto at = [&](int snr) -> const Rates& {
    auto it = seen.find(snr);
    if (it == seen.end()) it = seen.emplace(snr, ErrorRates(item, tx, text, c, snr, seeds)).first;
    return it->second;
  };
  const double deep = Threshold([&](int snr) { return at(snr).Deep; }, deepFrom);
  const double described = Threshold([&](int snr) { return at(snr).Described; }, describedFrom);
  return {deep, described};
}

// Pairs a text is sent as, after the opening idle symbols.
std::vector<int> PairsOf(const std::string& text) {
  std::vector<int> pairs = {IdleSymbol, IdleSymbol, IdleSymbol};
  for (char ch : text) {
    const char* shifted = "?@=";
    if (const char* q = std::strchr(shifted, ch); q && ch) {
      const int second[3] = {20, 13, 9};  // (1,9), (2,8), (3,7)
      pairs.push_back(ShiftSymbol);
      pairs.push_back(second[q - shifted]);
    } else {
      pairs.push_back(static_cast<int>(std::find(MainAlphabet, MainAlphabet + PairCount, ch) - MainAlphabet));
    }
  }
  return pairs;
}

// The ideal detector: known timing, frequency, amplitude and noise; one
// unknown phase per symbol; the same likelihood as the deep receiver's. The
// matched filters of the nine tones under the transmitter's envelope see
// c = K e^(i phi) G a + n, E[n n^H] = s2 G, with G the tones' Gram matrix.
class IdealDetector {
 public:
  explicit IdealDetector(int item) : len_(SpeedProfiles[item].SymbolLen) {
    const float* offs = SpeedProfiles[item].ToneOffsets;
    double norm = 0;
    for (unsigned n = 0; n < len_; ++n) norm += double(TheStation().Speed().ShapeWindow[n]) * TheStation().Speed().ShapeWindow[n];
    for (int k = 0; k < 9; ++k)
      for (int l = 0; l < 9; ++l) {
        std::complex<double> s = 0;
        for (unsigned n = 0; n < len_; ++n)
          s += double(TheStation().Speed().ShapeWindow[n]) * TheStation().Speed().ShapeWindow[n] *
               std::polar(1.0, 2 * Pi * (offs[l] - offs[k]) * n / 8000);
        g_[k][l] = s / norm;
      }
    // Cholesky factor of G, lower: G = C C^H.
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j <= i; ++j) {
        std::complex<double> s = g_[i][j];
        for (int k = 0; k < j; ++k) s -= c_[i][k] * std::conj(c_[j][k]);
        c_[i][j] = i == j ? std::sqrt(s.real()) : s / c_[j][j].real();
      }
    for (int h = 0; h < PairCount; ++h) {
      a_[h][PairTable[h].First - 1] += PairTable[h].First == PairTable[h].Second ? 1 : 0.5;
      if (PairTable[h].First != PairTable[h].Second) a_[h][PairTable[h].Second - 1] += 0.5;
      for (int k = 0; k < 9; ++k)
        for (int l = 0; l < 9; ++l) energy_[h] += a_[h][k] * a_[h][l] * g_[k][l].real();
    }
  }

  // Character error rate of `text` over IdealSeeds trials at snr dB.
  double ErrorRate(const std::string& text, double snr) const {
    const std::vector<int> pairs = PairsOf(text);
    double mean = 0;
    for (int p : pairs) mean += energy_[p] / pairs.size();
    // Signal power (A^2 / 2) (sum env^2 / L) E, noise s2 0.625 in 2500 Hz, K = (A / 2) sqrt(sum env^2).
    const double k = std::sqrt(std::pow(10, snr / 10) * 0.625 * len_ / (2 * mean));  // over s
    double sum = 0;
    for (int seed = 1; seed <= IdealSeeds; ++seed) {
      std::mt19937 rng(seed);
      std::normal_distribution<double> gauss(0, std::sqrt(0.5));
      std::uniform_real_distribution<double> phase(0, 2 * Pi);
      PairText decoder;
      std::string out;
      for (int p : pairs) {
        std::complex<double> z[9], c[9];
        for (auto& v : z) v = {gauss(rng), gauss(rng)};
        const std::complex<double> rot = std::polar(k, phase(rng));
        for (int i = 0; i < 9; ++i) {
          c[i] = 0;
          for (int j = 0; j < 9; ++j) c[i] += rot * g_[i][j] * a_[p][j];
          for (int j = 0; j <= i; ++j) c[i] += c_[i][j] * z[j];
        }
        int best = 0;
        double bestL = -1e300;
        for (int h = 0; h < PairCount; ++h) {
          std::complex<double> ac = 0;
          for (int j = 0; j < 9; ++j) ac += a_[h][j] * c[j];
          const double x = 2 * k * std::abs(ac);  // log I0(x) for large x
          const double l = (x < 700 ? std::log(std::cyl_bessel_i(0.0, x)) : x - 0.5 * std::log(2 * Pi * x)) - k * k * energy_[h];
          if (l > bestL) bestL = l, best = h;
        }
        char m, a;
        if (decoder.Next(best, m, a)) out += m;
      }
      sum += CharacterErrorRate(text, out);
    }
    return sum / IdealSeeds;
  }

 private:
  unsigned len_;
  std::complex<double> g_[9][9], c_[9][9] = {};
  double a_[PairCount][9] = {}, energy_[PairCount] = {};
};

// The gain-knowing detector on a Watterson channel: a symbol-level
// simulation at 500 samples/s with timing and frequency known, that knows
// each tone's complex gain over the symbol (both paths' gains; the second
// path's delay turns tone k's phase by 2 pi (1000 + f_k) tau) but not the
// symbol's phase, and decides on the likelihood with one unknown phase.
class GainKnowing {
 public:
  GainKnowing(int item, double delayMs, double spreadHz) : delay_(delayMs / 1000), spread_(spreadHz) {
    for (unsigned n = 0; n < SpeedProfiles[item].SymbolLen; n += 16) env_.push_back(TheStation().Speed().ShapeWindow[n]);
    for (int k = 0; k < 9; ++k) offs_[k] = SpeedProfiles[item].ToneOffsets[k];
  }

  // Character error rates of `text` at each SNR (dB), mean over `seeds`
  // channels and noises; each seed's channel is the same at every SNR.
  std::vector<double> ErrorRates(const std::string& text, const std::vector<int>& snrs, int seeds) const {
    const std::vector<int> pairs = PairsOf(text);
    const size_t len = env_.size();
    std::vector<double> out(snrs.size());
    for (int seed = 1; seed <= seeds; ++seed) {
      std::mt19937 rng(1000 + seed);
      const auto g1 = WattersonPath(pairs.size() * len, spread_, 500, rng);
      const auto g2 = WattersonPath(pairs.size() * len, spread_, 500, rng);
      std::normal_distribution<double> gauss(0, std::sqrt(0.5));
      std::uniform_real_distribution<double> phase(0, 2 * Pi);
      // Each symbol's matched filters on its faded tones and their Gram matrix,
      // the signal's part and a unit noise's part of c, kept for every SNR.
      struct Symbol {
        std::complex<double> s[9], n[9];
        double e[PairCount];
      };
      std::vector<Symbol> sym(pairs.size());
      double power = 0;
      for (size_t i = 0; i < pairs.size(); ++i) {
        std::vector<std::complex<double>> x(len), w(len), hp(9 * len);
        for (size_t n = 0; n < len; ++n) {
          const size_t t = i * len + n;
          for (int k = 0; k < 9; ++k) {
            const std::complex<double> h = g1[t] + g2[t] * std::polar(1.0, -2 * Pi * (1000 + offs_[k]) * delay_);
            hp[k * len + n] = h * env_[n] * std::polar(1.0, 2 * Pi * offs_[k] * n / 500.0);
          }
          w[n] = {gauss(rng), gauss(rng)};
        }
        const TonePair& p = PairTable[pairs[i]];
        const std::complex<double> rot = std::polar(1.0, phase(rng));
        for (size_t n = 0; n < len; ++n) {
          x[n] = 0.5 * rot * (hp[(p.First - 1) * len + n] + hp[(p.Second - 1) * len + n]);
          power += std::norm(x[n]) / 2;
        }
        std::complex<double> gram[9][9];
        for (int k = 0; k < 9; ++k) {
          sym[i].s[k] = sym[i].n[k] = 0;
          for (size_t n = 0; n < len; ++n) {
            sym[i].s[k] += std::conj(hp[k * len + n]) * x[n];
            sym[i].n[k] += std::conj(hp[k * len + n]) * w[n];
          }
          for (int l = 0; l < 9; ++l) {
            gram[k][l] = 0;
            for (size_t n = 0; n < len; ++n) gram[k][l] += std::conj(hp[k * len + n]) * hp[l * len + n];
          }
        }
        for (int h = 0; h < PairCount; ++h) {
          const int a = PairTable[h].First - 1, b = PairTable[h].Second - 1;
          sym[i].e[h] = 0.25 * (gram[a][a] + gram[b][b] + gram[a][b] + gram[b][a]).real();
        }
      }
      power /= pairs.size() * len;
      for (size_t j = 0; j < snrs.size(); ++j) {
        // Noise per complex sample s2 = 2 N0 500, N0 = power / (2500 snr).
        const double s2 = 2 * 500 * power / (2500 * std::pow(10, snrs[j] / 10.0));
        const double sigma = std::sqrt(s2);
        PairText decoder;
        std::string copy;
        for (size_t i = 0; i < pairs.size(); ++i) {
          int best = 0;
          double bestL = -1e300;
          for (int h = 0; h < PairCount; ++h) {
            const int a = PairTable[h].First - 1, b = PairTable[h].Second - 1;
            const std::complex<double> ac = 0.5 * (sym[i].s[a] + sym[i].s[b] + sigma * (sym[i].n[a] + sym[i].n[b]));
            const double x = 2 * std::abs(ac) / s2;
            const double l = (x < 700 ? std::log(std::cyl_bessel_i(0.0, x)) : x - 0.5 * std::log(2 * Pi * x)) - sym[i].e[h] / s2;
            if (l > bestL) bestL = l, best = h;
          }
          char m, alt;
          if (decoder.Next(best, m, alt)) copy += m;
        }
        out[j] += CharacterErrorRate(text, copy) / seeds;
      }
    }
    return out;
  }

 private:
  double delay_, spread_;  // s, Hz
  std::vector<double> env_;
  double offs_[9];
};

// Tracking, latency and re-acquisition of the deep receiver, one speed.
void Tracking(int item, const std::string& text) {
  const unsigned len = SpeedProfiles[item].SymbolLen;
  const std::vector<int16_t> tx = RenderText(text.substr(0, 60), item);
  // Latency: input samples from the end of each printing symbol to the end
  // of the feed that printed it, the receiver fed 16 samples at a time and
  // as capture hands them over.
  for (size_t block : {size_t(16), size_t(CaptureBlockLen)}) {
    Channel c;
    c.SnrDb = -6;
    c.LeadSamples = 0.37 * len + 8000;
    const std::vector<int16_t> audio = ApplyChannel(tx, c);
    double fedTo = 0, lockedAt = -1, worst = 0, caughtUp = 0;
    DeepReceiver rx(SpeedProfiles[item], 1000, [](char, char) {}, [&](const DeepSymbol& s) {
      if (!s.Open || s.Pair == IdleSymbol || s.Pair == ShiftSymbol) return;
      double& figure = lockedAt >= 0 && s.Start + len > lockedAt ? worst : caughtUp;
      figure = std::max(figure, fedTo - (s.Start + len));
    });
    for (size_t fed = 0; fed < audio.size(); fed += block) {
      fedTo = static_cast<double>(std::min(fed + block, audio.size()));
      rx.Feed(audio.data() + fed, std::min(block, audio.size() - fed));
      if (lockedAt < 0 && rx.Locked()) lockedAt = fedTo;
    }
    std::printf("speed %s: latency, fed %4zu samples at a time: tracking, at most %.2f symbols after the symbol's end;"
                " the symbols before the lock, decided from the ring, %.2f\n",
                SpeedNames[item], block, worst / len, caughtUp / len);
  }
  // A second over three seconds after the first, five seeds, each its own
  // start within the symbol: the symbol of it (from 0) at which the receiver
  // locked again, on its own count of samples (fed 16 at a time; capture's
  // blocks add up to one block to when the window can see it), and the
  // first copied symbol.
  const std::string twice = text.substr(0, 60) + text.substr(0, 60);
  std::printf("speed %s: two overs 3 s apart at -10 dB, seeds 1..%d: locked", SpeedNames[item], Seeds);
  double worst = 0, errors = 0, latestCopied = 0;
  for (int seed = 1; seed <= Seeds; ++seed) {
    Channel c;
    c.SnrDb = -10;
    c.LeadSamples = 3000;
    c.TailSamples = 3 * 8000 + 1234;
    c.Seed = static_cast<uint32_t>(100 + seed);
    std::vector<int16_t> audio = ApplyChannel(tx, c);
    c.Seed = static_cast<uint32_t>(seed);
    c.LeadSamples = 0.19 * seed * len;
    const double second = audio.size() + c.LeadSamples;  // input sample at which the second over starts
    const std::vector<int16_t> next = ApplyChannel(tx, c);
    audio.insert(audio.end(), next.begin(), next.end());
    double locked = -1, firstCopied = -1;
    std::string copy;
    DeepReceiver rx(SpeedProfiles[item], 1000, [&copy](char m, char) { copy += m; }, [&](const DeepSymbol& s) {
      if (s.Open && s.Start >= second - len / 2 && firstCopied < 0) firstCopied = (s.Start - second) / len;
    });
    for (size_t i = 0; i < audio.size(); i += 16) {
      const bool was = rx.Locked();
      rx.Feed(audio.data() + i, std::min<size_t>(16, audio.size() - i));
      if (!was && rx.Locked() && i + 16 > second && locked < 0) locked = (i + 16 - second) / len;
    }
    if (locked < 0) std::printf(" held");
    else std::printf(" %.1f", locked);
    worst = std::max(worst, locked);
    latestCopied = std::max(latestCopied, firstCopied);
    errors += CharacterErrorRate(twice, copy) / Seeds;
  }
  std::printf(" symbols into it (at most %.1f); first copied symbol at most %.0f (from 0; an over opens with idle"
              " symbols); both overs %.1f %% CER\n", worst, latestCopied, 100 * errors);
}

// The SNR at 1 % in white noise and at the edges of what the deep receiver tracks.
void White(const std::string& text) {
  const int deepFrom[3] = {-20, -17, -14}, describedFrom[3] = {-13, -11, -8};
  constexpr int Conditions = 9;
  const char* names[Conditions] = {"no offset", "+2.5 Hz",  "0.3 symbol", "both",     "1 Hz/min drift",
                                   "+20 Hz",    "-20 Hz",   "+1000 ppm",  "-1000 ppm"};
  std::printf("SNR (dB, 2500 Hz) at 1 %% character errors: deep / described receiver, the same recordings;\n"
              "%zu characters, %d noise seeds a point, 1 dB steps, interpolated between the steps either side of 1 %%;\n"
              "ideal: symbol-level simulation, %d seeds\n\n",
              text.size(), WhiteSeeds * Seeds, IdealSeeds);
  std::printf("| speed | ideal |");
  for (const char* n : names) std::printf(" %s |", n);
  std::printf("\n|---|---|");
  for (int i = 0; i < Conditions; ++i) std::printf("---|");
  std::printf("\n");
  for (int item = 0; item < 3; ++item) {
    if (!SpeedChosen[item]) continue;
    const std::vector<int16_t> tx = RenderText(text, item);  // the transmitter's run leaves the record reset
    const Engine engine(item);
    const IdealDetector ideal(item);
    const double limit = Threshold([&](int snr) { return ideal.ErrorRate(text, snr); }, deepFrom[item]);
    const double l = SpeedProfiles[item].SymbolLen;
    Channel conditions[Conditions];
    conditions[1].OffsetHz = 2.5;
    conditions[2].LeadSamples = 0.3 * l;
    conditions[3].OffsetHz = 2.5;
    conditions[3].LeadSamples = 0.3 * l;
    conditions[4].DriftHzPerMin = 1;
    conditions[5].OffsetHz = 20;
    conditions[6].OffsetHz = -20;
    conditions[7].ClockPpm = 1000;
    conditions[8].ClockPpm = -1000;
    std::printf("| %s | %s |", SpeedNames[item], Db(limit).c_str());
    std::fflush(stdout);
    for (const Channel& c : conditions) {
      const auto [deep, described] = Thresholds(item, tx, text, c, deepFrom[item], describedFrom[item], WhiteSeeds * Seeds);
      std::printf(" %s / %s |", Db(deep).c_str(), Db(described).c_str());
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

// Watterson channels at -12..+30 dB: character errors of both receivers on the same
// recordings, the gain-knowing detector beside them.
void Fading(const std::string& text) {
  struct Path {
    const char* Name;
    double DelayMs, SpreadHz;
  };
  const Path paths[4] = {{"good", 0.5, 0.1}, {"moderate", 1, 0.5}, {"poor", 2, 1}, {"flutter", 0.5, 10}};
  const std::vector<int> snrs = {-12, -6, 0, 6, 10, 20, 30};
  std::printf("\nWatterson fading (two equal Rayleigh paths, Gaussian Doppler), character errors (%%): deep / described /"
              " gain-knowing detector;\n%zu characters, %d seeds a point (the detector: symbol-level, %d seeds)\n",
              text.size(), Seeds, 2 * Seeds);
  std::printf("| speed | channel |");
  for (int snr : snrs) std::printf(" %+d dB |", snr);
  std::printf("\n|---|---|");
  for (size_t i = 0; i < snrs.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (int item = 0; item < 3; ++item) {
    const std::vector<int16_t> tx = RenderText(text, item);
    const Engine engine(item);
    for (const Path& path : paths) {
      std::vector<Rates> rates(snrs.size());
      std::vector<double> known;
      std::vector<std::function<void()>> jobs;
      jobs.push_back([&] { known = GainKnowing(item, path.DelayMs, path.SpreadHz).ErrorRates(text, snrs, 2 * Seeds); });
      std::vector<Rates> each(snrs.size() * Seeds);
      for (size_t j = 0; j < snrs.size(); ++j)
        for (int seed = 1; seed <= Seeds; ++seed)
          jobs.push_back([&, j, seed] {
            Channel c;
            c.FadeDelayMs = path.DelayMs;
            c.FadeSpreadHz = path.SpreadHz;
            c.SnrDb = snrs[j];
            c.Seed = static_cast<uint32_t>(seed);
            const std::vector<int16_t> audio = ApplyChannel(tx, c);
            each[j * Seeds + seed - 1] = {CharacterErrorRate(text, DeepCopy(item, audio)),
                                          CharacterErrorRate(text, DescribedCopy(audio))};
          });
      RunAll(jobs);
      std::printf("| %s | %s %.1f ms %.1f Hz |", SpeedNames[item], path.Name, path.DelayMs, path.SpreadHz);
      for (size_t j = 0; j < snrs.size(); ++j) {
        Rates r;
        for (int seed = 0; seed < Seeds; ++seed) {
          r.Deep += each[j * Seeds + seed].Deep / Seeds;
          r.Described += each[j * Seeds + seed].Described / Seeds;
        }
        std::printf(" %.1f / %.1f / %.1f |", 100 * r.Deep, 100 * r.Described, 100 * known[j]);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
}

// The poor channel's 1 % points: both receivers on the same recordings and
// the gain-knowing detector, and how far the deep receiver is from the
// detector's point (the goal: within 3 dB).
void Poor(const std::string& text) {
  const int from[3] = {-6, 0, 4};
  std::printf("\nPoor channel (2 ms, 1 Hz): SNR (dB, 2500 Hz) at 1 %% character errors, 1 dB steps, interpolated;"
              " %zu characters, %d seeds a point (the gain-knowing detector: symbol-level, %d seeds)\n"
              "| speed | deep | described | gain-knowing | deep over gain-knowing |\n|---|---|---|---|---|\n",
              text.size(), Seeds, 2 * Seeds);
  for (int item = 0; item < 3; ++item) {
    const std::vector<int16_t> tx = RenderText(text, item);
    const Engine engine(item);
    Channel c;
    c.FadeDelayMs = 2;
    c.FadeSpreadHz = 1;
    const auto [deep, described] = Thresholds(item, tx, text, c, from[item], from[item], Seeds);
    const GainKnowing detector(item, c.FadeDelayMs, c.FadeSpreadHz);
    std::map<int, double> seen;
    const double known = Threshold([&](int snr) {
      if (!seen.count(snr)) seen[snr] = detector.ErrorRates(text, {snr}, 2 * Seeds)[0];
      return seen[snr];
    }, from[item] - 6);
    std::printf("| %s | %s | %s | %s | %s |\n", SpeedNames[item], Db(deep).c_str(), Db(described).c_str(), Db(known).c_str(),
                Db(deep - known).c_str());
    std::fflush(stdout);
  }
}

// Offsets, drift, carriers, neighbours and AGC pumping: character errors of
// both receivers at 3 dB over the deep receiver's clean 1 % point and at 0 dB.
void Band(const std::string& text) {
  struct Condition {
    std::string Name;
    std::function<void(Channel&)> Set;
  };
  const int near1[3] = {-17, -14, -11};
  std::printf("\nOffsets, drift, carriers (Hz from the centre, dB over the signal) and neighbours (another station's"
              " signal, centres 100 Hz apart at speeds 1 and 2, 160 Hz at speed 4), character errors (%%) deep /"
              " described;\n%zu characters, %d seeds a point, at 3 dB over the deep receiver's 1 %% point and at 0 dB\n",
              text.size(), Seeds);
  std::printf("| condition | speed 1: -17 dB | 0 dB | speed 2: -14 dB | 0 dB | speed 4: -11 dB | 0 dB |\n"
              "|---|---|---|---|---|---|---|\n");
  std::vector<Condition> conditions = {{"clean", [](Channel&) {}}};
  for (double hz : {30.0, -30.0, 50.0, -50.0, 100.0, -100.0})
    conditions.push_back({(hz > 0 ? "+" : "") + std::to_string(static_cast<int>(hz)) + " Hz", [hz](Channel& c) { c.OffsetHz = hz; }});
  conditions.push_back({"drift 5 Hz/min", [](Channel& c) { c.DriftHzPerMin = 5; }});
  conditions.push_back({"carrier +10 dB between tones 5 and 6", [](Channel& c) { c.CarrierDb = 10; c.CarrierHz = 0.5; }});
  conditions.push_back({"carrier +10 dB on tone 7", [](Channel& c) { c.CarrierDb = 10; c.CarrierHz = 2; }});
  conditions.push_back({"carrier +30 dB outside", [](Channel& c) { c.CarrierDb = 30; c.CarrierHz = 100; }});
  for (double db : {0.0, 10.0, 20.0, 30.0})
    conditions.push_back({"neighbour +" + std::to_string(static_cast<int>(db)) + " dB", [db](Channel& c) { c.NeighbourDb = db; }});
  conditions.push_back({"AGC pumping 10 dB", [](Channel& c) { c.AgcStepDb = 10; }});

  // [condition][speed][point]
  std::vector<Rates> rates(conditions.size() * 6);
  for (int item = 0; item < 3; ++item) {
    const double spacing = SpeedProfiles[item].ToneOffsets[1] - SpeedProfiles[item].ToneOffsets[0];
    const double apart = item == 2 ? 160 : 100;  // Hz between neighbouring stations' centres
    const std::vector<int16_t> neighbour = RenderText(TestText(text.size(), 99), item, static_cast<unsigned>(1000 + apart));
    const std::vector<int16_t> tx = RenderText(text, item);
    const Engine engine(item);
    std::vector<std::function<void()>> jobs;
    std::vector<Rates> each(conditions.size() * 2 * Seeds);
    for (size_t k = 0; k < conditions.size(); ++k)
      for (int point = 0; point < 2; ++point)
        for (int seed = 1; seed <= Seeds; ++seed)
          jobs.push_back([&, k, point, seed] {
            Channel c;
            conditions[k].Set(c);
            // Carriers at in-band positions are in tone steps; outside, in Hz
            // apart (the neighbours' spacing).
            if (c.CarrierDb > -100) c.CarrierHz = 1000 + (c.CarrierHz == 100 ? apart : c.CarrierHz * spacing);
            if (conditions[k].Name.rfind("neighbour", 0) == 0) c.Neighbour = &neighbour;
            c.SnrDb = point ? 0 : near1[item];
            c.Seed = static_cast<uint32_t>(seed);
            c.LeadSamples = 0.3 * SpeedProfiles[item].SymbolLen;
            const std::vector<int16_t> audio = ApplyChannel(tx, c);
            each[(k * 2 + point) * Seeds + seed - 1] = {CharacterErrorRate(text, DeepCopy(item, audio)),
                                                       CharacterErrorRate(text, DescribedCopy(audio))};
          });
    RunAll(jobs);
    for (size_t k = 0; k < conditions.size(); ++k)
      for (int point = 0; point < 2; ++point)
        for (int seed = 0; seed < Seeds; ++seed) {
          Rates& r = rates[k * 6 + item * 2 + point];
          r.Deep += each[(k * 2 + point) * Seeds + seed].Deep / Seeds;
          r.Described += each[(k * 2 + point) * Seeds + seed].Described / Seeds;
        }
  }
  for (size_t k = 0; k < conditions.size(); ++k) {
    std::printf("| %s |", conditions[k].Name.c_str());
    for (int j = 0; j < 6; ++j) std::printf(" %.1f / %.1f |", 100 * rates[k * 6 + j].Deep, 100 * rates[k * 6 + j].Described);
    std::printf("\n");
  }
}

// Carriers inside the band, 10 dB over the signal: the deep receiver's 1 %
// point with one there from the start beside its clean point, a
// tuner-upper keyed for 10 s from a third into the over (5 ms ramps), and
// one drifting 0.2 and 1 Hz/s to and fro across the middle of the band.
void Carriers(const std::string& text) {
  const int deepFrom[3] = {-20, -17, -14};
  std::printf("\nCarriers 10 dB over the signal inside its band, the deep receiver: SNR (dB) at 1 %% character errors"
              " with the carrier there from the start, and character errors (%%, deep / described) with it keyed for"
              " 10 s from a third into the over, and with one there from the start drifting 0.2 or 1 Hz/s between 2"
              " tone steps below and above the middle of tones 5 and 6;\n%zu characters, %d seeds a point\n"
              "| speed | clean 1 %% | between tones 5 and 6 | on tone 7 | keyed 10 s: clean 1 %% + 3 dB | 0 dB |"
              " drifting 0.2 Hz/s: clean 1 %% + 3 dB | 0 dB | 1 Hz/s: clean 1 %% + 3 dB | 0 dB |\n"
              "|---|---|---|---|---|---|---|---|---|---|\n", text.size(), Seeds);
  for (int item = 0; item < 3; ++item) {
    if (!SpeedChosen[item]) continue;
    const double spacing = SpeedProfiles[item].ToneOffsets[1] - SpeedProfiles[item].ToneOffsets[0];
    const std::vector<int16_t> tx = RenderText(text, item);
    const Engine engine(item);
    // The mean deep error rate over the seeds at one SNR.
    auto rate = [&](const Channel& base, int snr) {
      std::vector<double> each(Seeds);
      std::vector<std::function<void()>> jobs;
      for (int seed = 1; seed <= Seeds; ++seed)
        jobs.push_back([&, seed] {
          Channel c = base;
          c.SnrDb = snr;
          c.Seed = static_cast<uint32_t>(seed);
          c.LeadSamples = 0.3 * SpeedProfiles[item].SymbolLen;
          each[seed - 1] = CharacterErrorRate(text, DeepCopy(item, ApplyChannel(tx, c)));
        });
      RunAll(jobs);
      double m = 0;
      for (double e : each) m += e / Seeds;
      return m;
    };
    auto point = [&](double steps) {
      Channel c;
      if (steps > -100) c.CarrierDb = 10, c.CarrierHz = 1000 + steps * spacing;
      std::map<int, double> seen;
      return Threshold([&](int snr) { return seen.count(snr) ? seen[snr] : seen[snr] = rate(c, snr); }, deepFrom[item]);
    };
    const double clean = point(-200);
    std::printf("| %s | %.1f | %.1f | %.1f |", SpeedNames[item], clean, point(0.5), point(2));
    std::fflush(stdout);
    // Both receivers' error rates with a carrier 10 dB over the signal in
    // the middle of tones 5 and 6: keyed there for 10 s from a third into
    // the over with 5 ms ramps (drift 0), or there from the start drifting
    // `drift` Hz/s to and fro between 2 tone steps either side of it.
    auto added = [&](int snr, double drift) {
      const bool keyed = drift == 0;
      Rates r;
      std::vector<Rates> each(Seeds);
      std::vector<std::function<void()>> jobs;
      for (int seed = 1; seed <= Seeds; ++seed)
        jobs.push_back([&, seed] {
          Channel c;
          c.SnrDb = snr;
          c.Seed = static_cast<uint32_t>(seed);
          c.LeadSamples = 0.3 * SpeedProfiles[item].SymbolLen;
          std::vector<int16_t> audio = ApplyChannel(tx, c);
          // The channel's noise is 2000 rms at these SNRs (no clipping):
          // the signal's power is SNR x 0.625 x 2000^2.
          const double a = 2000 * std::sqrt(2 * 10 * 0.625 * std::pow(10, snr / 10.0));
          const size_t from = keyed ? audio.size() / 3 : 0, len = keyed ? 10 * 8000 : audio.size(), ramp = 40;
          const double reach = 2 * spacing, period = keyed ? 1 : 4 * reach / drift;  // Hz, s
          double phase = 0;
          for (size_t i = 0; i < len && from + i < audio.size(); ++i) {
            double g = 1, hz = 1000 + 0.5 * spacing;
            if (!keyed) {
              const double t = std::fmod(i / 8000.0 + period / 4, period) / period;  // from the middle, rising
              hz += reach * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t);
              phase = std::remainder(phase + 2 * Pi * hz / 8000, 2 * Pi);
            } else {
              const size_t edge = std::min(i, len - 1 - i);
              if (edge < ramp) g = 0.5 - 0.5 * std::cos(Pi * edge / ramp);
              phase = 2 * Pi * hz * i / 8000;
            }
            const double v = audio[from + i] + g * a * std::cos(phase);
            audio[from + i] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
          }
          each[seed - 1] = {CharacterErrorRate(text, DeepCopy(item, audio)), CharacterErrorRate(text, DescribedCopy(audio))};
        });
      RunAll(jobs);
      for (const Rates& e : each) r.Deep += e.Deep / Seeds, r.Described += e.Described / Seeds;
      std::printf(" %+d dB: %.1f / %.1f |", snr, 100 * r.Deep, 100 * r.Described);
      std::fflush(stdout);
    };
    const int points[2] = {static_cast<int>(std::lround(clean)) + 3, 0};
    for (double drift : {0.0, 0.2, 1.0})
      for (int snr : points) added(snr, drift);
    std::printf("\n");
  }
}

// The described receiver's 1 % point at speed 4 over many recordings, and
// its spread: each recording's own crossing, and the worst recording.
void DescribedAt(const std::string& text, bool spread) {
  constexpr int Recordings = 20;
  const int item = 2;
  const std::vector<int> snrs = {-10, -9, -8, -7, -6, -5, -4, -3, -2, 0, 3};
  const std::vector<int16_t> tx = RenderText(text, item);
  const Engine engine(item);
  std::vector<double> rate(snrs.size() * Recordings);
  std::vector<std::function<void()>> jobs;
  for (size_t j = 0; j < snrs.size(); ++j)
    for (int seed = 1; seed <= Recordings; ++seed)
      jobs.push_back([&, j, seed] {
        Channel c;
        c.SnrDb = snrs[j];
        c.Seed = static_cast<uint32_t>(200 + seed);
        if (spread) c.LeadSamples = 0.05 * seed * SpeedProfiles[item].SymbolLen;  // 0.05 to 1 symbol
        rate[j * Recordings + seed - 1] = CharacterErrorRate(text, DescribedCopy(ApplyChannel(tx, c)));
      });
  RunAll(jobs);
  // The crossing of a rate table: the lowest SNR from which it stays at or
  // below 1 %, interpolated with the step below.
  auto crossing = [&](const std::function<double(size_t)>& at) {
    size_t j = snrs.size() - 1;
    while (j > 0 && at(j - 1) <= Target) --j;
    if (j == 0 || at(j) > Target) return j == 0 ? static_cast<double>(snrs[0]) : 1e9;
    return snrs[j] - (Target - at(j)) / (at(j - 1) - at(j)) * (snrs[j] - snrs[j - 1]);
  };
  std::vector<double> own;
  for (int r = 0; r < Recordings; ++r) own.push_back(crossing([&](size_t j) { return rate[j * Recordings + r]; }));
  std::sort(own.begin(), own.end());
  const double mean = crossing([&](size_t j) {
    double m = 0;
    for (int r = 0; r < Recordings; ++r) m += rate[j * Recordings + r] / Recordings;
    return m;
  });
  auto db = [](double v) { return v > 1e8 ? std::string("not by +3") : std::to_string(std::lround(10 * v) / 10.0).substr(0, 5); };
  std::printf("\nThe described receiver at speed 4, %d recordings of %zu characters (white noise, %s): 1 %% of the mean"
              " at %s dB; each recording's own 1 %% point: median %s, from %s to %s dB\n"
              "| SNR dB | mean | worst recording |\n|---|---|---|\n",
              Recordings, text.size(), spread ? "starts 0.05 to 1 symbol late" : "starts on the symbol, as in the first table",
              db(mean).c_str(), db(own[Recordings / 2]).c_str(), db(own.front()).c_str(), db(own.back()).c_str());
  for (size_t j = 0; j < snrs.size(); ++j) {
    double m = 0, worst = 0;
    for (int r = 0; r < Recordings; ++r) m += rate[j * Recordings + r] / Recordings, worst = std::max(worst, rate[j * Recordings + r]);
    std::printf("| %+d | %.2f %% | %.1f %% |\n", snrs[j], 100 * m, 100 * worst);
  }
}

void Described(const std::string& text) {
  for (bool spread : {false, true}) DescribedAt(text, spread);
}

void TrackingAll(const std::string& text) {
  std::printf("\nDeep receiver: tracking and latency\n");
  for (int item = 0; item < 3; ++item) Tracking(item, text);
}

void Squelch() {
  // Squelch: characters printed on ten minutes of white noise and of +-1 LSB
  // dithered silence (Gaussian at 0.6 LSB rms, rounded), each seed its own run.
  std::printf("\nDeep receiver: squelch, characters printed on 10 minutes of input, seeds 1..%d\n", Seeds);
  std::printf("| speed | white noise | dithered silence |\n|---|---|---|\n");
  for (int item = 0; item < 3; ++item) {
    std::vector<std::future<size_t>> runs;
    for (double rms : {3000.0, 0.6})
      for (int s = 1; s <= Seeds; ++s)
        runs.push_back(std::async(std::launch::async, [=] { return DeepCopy(item, Noise(600 * 8000, rms, s)).size(); }));
    std::printf("| %s |", SpeedNames[item]);
    for (size_t r = 0; r < runs.size(); ++r) std::printf(" %zu%s", runs[r].get(), (r + 1) % Seeds ? "" : " |");
    std::printf("\n");
  }
}

void Cost() {
  std::printf("\nDeep receiver: cost on an hour of signal in noise at -10 dB, one thread, fed 2048 samples at a time\n");
  for (int item = 0; item < 3; ++item) {
    Channel c;
    c.SnrDb = -10;
    const std::vector<int16_t> tx = RenderText(TestText(3600 * SpeedProfiles[item].SpeedFactor, 2), item);
    const std::vector<int16_t> audio = ApplyChannel(tx, c);
    const auto t0 = std::chrono::steady_clock::now();
    DeepCopy(item, audio);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("speed %s: %.0f s of audio in %.2f s: %.0f x real time (%.3f %% of one core live)\n", SpeedNames[item],
                audio.size() / 8000.0, s, audio.size() / 8000.0 / s, 100 * s / (audio.size() / 8000.0));
  }
}
}  // namespace

// kemro_deep_table [quick] [speed 1|2|4]... [SECTION...]: every section when
// none is named; `quick` takes 2 seeds a point and 200-character texts;
// `speed S` keeps the white and carrier sections to the speeds named.
int main(int argc, char** argv) {
  const std::map<std::string, std::function<void(const std::string&)>> sections = {
      {"white", White},   {"fading", Fading}, {"poor", Poor}, {"band", Band}, {"carrier", Carriers}, {"described", Described}, {"tracking", TrackingAll},
      {"squelch", [](const std::string&) { Squelch(); }}, {"cost", [](const std::string&) { Cost(); }}};
  const char* const order[] = {"white", "fading", "poor", "band", "carrier", "described", "tracking", "squelch", "cost"};
  std::vector<std::string> chosen;
  unsigned chars = 500;
  bool speedNamed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "quick") {
      Seeds = 2;
      chars = 200;
    } else if (const auto* s = i + 1 < argc && a == "speed" ? std::find(SpeedNames, SpeedNames + 3, std::string(argv[i + 1]))
                                                           : SpeedNames + 3;
               s != SpeedNames + 3) {
      if (!speedNamed) std::fill(SpeedChosen, SpeedChosen + 3, false);
      speedNamed = true;
      SpeedChosen[s - SpeedNames] = true;
      ++i;
    } else if (sections.count(a)) {
      chosen.push_back(a);
    } else {
      std::fprintf(stderr, "kemro_deep_table: unknown section '%s' (quick, speed 1|2|4, white, fading, poor, band, carrier, described, tracking, squelch, cost)\n", a.c_str());
      return 2;
    }
  }
  if (chosen.empty()) chosen.assign(std::begin(order), std::end(order));
  const std::string text = TestText(chars, 7);
  for (const std::string& c : chosen) sections.at(c)(text);
  return 0;
}
