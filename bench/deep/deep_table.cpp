// make bench: the SNR (2500 Hz) at 1 % character errors of the deep and the
// described receiver on the same recordings (the transmitter's own output
// through a channel, 500-character texts, Seeds noise seeds a point, 1 dB
// steps), in five channel conditions at each speed and at the edges of what
// the deep receiver tracks (+-20 Hz, a sound card's clock +-1000 ppm off),
// beside the ideal detector's figure from a symbol-level simulation; both
// receivers on Watterson fading; the deep receiver's tracking, latency,
// squelch on ten minutes of noise and of dithered silence, and cost.
#include <algorithm>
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
#include <vector>

#include "modem/modem_state.h"
#include "modem/tables.h"
#include "rx/deep_receiver.h"
#include "rx/run.h"
#include "station/headless.h"
#include "support/deep_channel.h"
#include "ui/form.h"

namespace {
constexpr int Seeds = 5;
constexpr int IdealSeeds = 40;  // symbol-level trials are cheap: a smoother figure
constexpr double Target = 0.01;
constexpr double Pi = 3.14159265358979323846;
const char* const SpeedNames[3] = {"1", "2", "4"};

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
  SetReceiverOutputs(*rx, {&waterfall, &sync, &tones, &main, &alt});
  rx->SyncOffset = ModemState.Speed->Profile.SyncOffset;
  rx->AfcOn = rx->AutoSyncOn = rx->PrintOn = true;
  SetReceiverCentre(*rx, *ModemState.Speed, 1000);
  const unsigned n = ModemState.Speed->SymbolLen;
  for (size_t i = 0; i + n <= audio.size(); i += n) RunReceiver(*rx, *ModemState.Speed, audio.data() + i);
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

// Mean character error rates over the seeds at one SNR, both receivers on the same recordings.
Rates ErrorRates(int item, const std::vector<int16_t>& tx, const std::string& text, Channel c, double snr) {
  std::vector<std::future<Rates>> runs;
  for (int s = 1; s <= Seeds; ++s) {
    c.SnrDb = snr;
    c.Seed = static_cast<uint32_t>(s);
    runs.push_back(std::async(std::launch::async, [=, &tx, &text] {
      const std::vector<int16_t> audio = ApplyChannel(tx, c);
      auto described = std::async(std::launch::async, [&] { return CharacterErrorRate(text, DescribedCopy(audio)); });
      Rates r;
      r.Deep = CharacterErrorRate(text, DeepCopy(item, audio));
      r.Described = described.get();
      return r;
    }));
  }
  Rates sum;
  for (auto& r : runs) {
    const Rates v = r.get();
    sum.Deep += v.Deep / Seeds;
    sum.Described += v.Described / Seeds;
  }
  return sum;
}

// The SNR at 1 %: the lowest whole dB walking down from `from` while the
// rate holds (or up until it does), then linear in the rate between it and
// the step below, where the rate exceeds 1 %.
double Threshold(const std::function<double(int)>& rate, int from) {
  int snr = from;
  while (rate(snr) > Target && snr < from + 20) ++snr;
  while (rate(snr - 1) <= Target && snr > from - 20) --snr;
  const double held = rate(snr), failed = rate(snr - 1);
  return snr - (Target - held) / (failed - held);
}

// Both receivers' thresholds in one condition; each SNR's recordings are made once.
std::pair<double, double> Thresholds(int item, const std::vector<int16_t>& tx, const std::string& text, const Channel& c,
                               int deepFrom, int describedFrom) {
  std::map<int, Rates> seen;
  auto at = [&](int snr) -> const Rates& {
    auto it = seen.find(snr);
    if (it == seen.end()) it = seen.emplace(snr, ErrorRates(item, tx, text, c, snr)).first;
    return it->second;
  };
  const double deep = Threshold([&](int snr) { return at(snr).Deep; }, deepFrom);
  const double described = Threshold([&](int snr) { return at(snr).Described; }, describedFrom);
  return {deep, described};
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
    for (unsigned n = 0; n < len_; ++n) norm += double(ModemState.Speed->ShapeWindow[n]) * ModemState.Speed->ShapeWindow[n];
    for (int k = 0; k < 9; ++k)
      for (int l = 0; l < 9; ++l) {
        std::complex<double> s = 0;
        for (unsigned n = 0; n < len_; ++n)
          s += double(ModemState.Speed->ShapeWindow[n]) * ModemState.Speed->ShapeWindow[n] *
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
    std::vector<int> pairs = {IdleSymbol, IdleSymbol, IdleSymbol};  // a transmission opens with idle symbols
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
}  // namespace

int main() {
  const std::string text = TestText(500, 7);
  const int deepFrom[3] = {-20, -17, -14}, describedFrom[3] = {-13, -11, -8};
  constexpr int Conditions = 9;
  const char* names[Conditions] = {"no offset", "+2.5 Hz",  "0.3 symbol", "both",     "1 Hz/min drift",
                                   "+20 Hz",    "-20 Hz",   "+1000 ppm",  "-1000 ppm"};
  std::printf("SNR (dB, 2500 Hz) at 1 %% character errors: deep / described receiver, the same recordings;\n"
              "500 characters, %d noise seeds a point, 1 dB steps, interpolated between the steps either side of 1 %%;\n"
              "ideal: symbol-level simulation, %d seeds\n\n",
              Seeds, IdealSeeds);
  std::printf("| speed | ideal |");
  for (const char* n : names) std::printf(" %s |", n);
  std::printf("\n|---|---|");
  for (int i = 0; i < Conditions; ++i) std::printf("---|");
  std::printf("\n");
  for (int item = 0; item < 3; ++item) {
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
    std::printf("| %s | %.1f |", SpeedNames[item], limit);
    std::fflush(stdout);
    for (const Channel& c : conditions) {
      const auto [deep, described] = Thresholds(item, tx, text, c, deepFrom[item], describedFrom[item]);
      std::printf(" %.1f / %.1f |", deep, described);
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  std::printf("\nWatterson fading, character errors (%%) deep / described, same seeds and texts\n");
  std::printf("| speed | channel | SNR | deep | described |\n|---|---|---|---|---|\n");
  for (int item = 0; item < 3; ++item) {
    const std::vector<int16_t> tx = RenderText(text, item);
    const Engine engine(item);
    for (int poor = 0; poor < 2; ++poor) {
      Channel c;
      c.FadeDelayMs = poor ? 2 : 1;
      c.FadeSpreadHz = poor ? 1 : 0.5;
      for (int snr : {deepFrom[item], deepFrom[item] + 6, describedFrom[item] + 6}) {
        const Rates r = ErrorRates(item, tx, text, c, snr);
        std::printf("| %s | %s | %d | %.1f | %.1f |\n", SpeedNames[item], poor ? "poor 2 ms 1 Hz" : "moderate 1 ms 0.5 Hz",
                    snr, 100 * r.Deep, 100 * r.Described);
        std::fflush(stdout);
      }
    }
  }

  std::printf("\nDeep receiver: tracking and latency\n");
  for (int item = 0; item < 3; ++item) Tracking(item, text);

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
  return 0;
}
