// make bench: the deep receiver's SNR at 1 % character errors (2500 Hz),
// 500-character texts, 5 noise seeds a point, 1 dB steps, in five channel
// conditions at each speed; then its cost on an hour of audio, one thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "rx/deep_receiver.h"
#include "support/deep_channel.h"

namespace {
constexpr int Seeds = 5;

std::string Decode(int item, const std::vector<int16_t>& audio) {
  std::string out;
  DeepReceiver rx(SpeedProfiles[item], 1000, [&out](char m, char) { out += m; });
  for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  return out;
}

// Mean character error rate over the seeds at one SNR.
double ErrorRate(int item, const std::vector<int16_t>& tx, const std::string& text, Channel c, double snr) {
  std::vector<std::future<double>> runs;
  for (int s = 1; s <= Seeds; ++s) {
    c.SnrDb = snr;
    c.Seed = static_cast<uint32_t>(s);
    runs.push_back(std::async(std::launch::async, [=, &tx, &text] { return CharacterErrorRate(text, Decode(item, ApplyChannel(tx, c))); }));
  }
  double sum = 0;
  for (auto& r : runs) sum += r.get();
  return sum / Seeds;
}

// The lowest whole-dB SNR, walking down from `from`, at which the errors
// are still at most 1 %.
int Threshold(int item, const std::vector<int16_t>& tx, const std::string& text, const Channel& c, int from) {
  int snr = from;
  while (ErrorRate(item, tx, text, c, snr - 1) <= 0.01) --snr;
  return snr;
}
}  // namespace

int main() {
  const char* speeds[3] = {"1", "2", "4"};
  const int start[3] = {-17, -14, -11};
  const std::string text = TestText(500, 7);
  std::printf("Deep receiver: SNR (dB, 2500 Hz) at 1 %% CER, %d seeds, 500 characters\n", Seeds);
  std::printf("| speed | no offset | +2.5 Hz | 0.3 symbol | both | 1 Hz/min drift |\n|---|---|---|---|---|---|\n");
  for (int item = 0; item < 3; ++item) {
    const std::vector<int16_t> tx = RenderText(text, item);
    const double l = SpeedProfiles[item].SymbolLen;
    Channel conditions[5];
    conditions[1].OffsetHz = 2.5;
    conditions[2].LeadSamples = 0.3 * l;
    conditions[3].OffsetHz = 2.5;
    conditions[3].LeadSamples = 0.3 * l;
    conditions[4].DriftHzPerMin = 1;
    std::printf("| %s |", speeds[item]);
    for (const Channel& c : conditions) {
      std::printf(" %d |", Threshold(item, tx, text, c, start[item]));
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  std::printf("\nCost: an hour of noise and signal at -10 dB, one thread\n");
  for (int item = 0; item < 3; ++item) {
    Channel c;
    c.SnrDb = -10;
    const std::vector<int16_t> tx = RenderText(TestText(3600 * SpeedProfiles[item].SpeedFactor, 2), item);
    const std::vector<int16_t> audio = ApplyChannel(tx, c);
    const auto t0 = std::chrono::steady_clock::now();
    Decode(item, audio);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("speed %s: %.0f s of audio in %.2f s: %.0f x real time (%.3f %% of one core live)\n", speeds[item],
                audio.size() / 8000.0, s, audio.size() / 8000.0 / s, 100 * s / (audio.size() / 8000.0));
  }
  return 0;
}
