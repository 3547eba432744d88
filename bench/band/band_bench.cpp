// SPDX-License-Identifier: GPL-3.0-or-later
// make bench: the band scanner. Found: one signal 2 dB over the deep
// receiver's 1 % point at a random centre in 300..2700 Hz, at every speed;
// found at its centre and speed, and how many symbols after the clean
// signal's first character the first character shows. Copied: six signals
// at once at random non-overlapping centres and speeds, 2 to 25 dB over the
// 1 % points, each against the deep receiver alone on the same signal with
// the same noise; a weak signal beside one 30 dB stronger. Nothing invented
// on an hour each of white noise, dithered silence, a carrier and keyed
// Morse. Cost: the scanner's speed on one core and its memory.
// `band_bench quick` runs fewer trials and ten minutes of each input;
// `band_bench cost` (or found, copied, neighbour, nothing; several may be
// named) only those tables;
// `band_bench trace found|copied|neighbour SPEED TRIAL` prints one trial's
// signals, its band lines, the deep receiver alone on each, and beside the
// others (on the same recording, searching as the scanner's receivers do);
// `band_bench six OUT.wav` writes 70 s of the cost's six signals (for
// bench/band/band-window.sh).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "modem/speed.h"
#include "rx/band_scanner.h"
#include "rx/deep_receiver.h"
#include "support/band_mix.h"
#include "support/deep_channel.h"

namespace {
// The transmitter that renders the signals is the engine's one: one at a time.
std::mutex Engine;
std::vector<int16_t> Mix(const std::vector<BandSignal>& s, double seconds, uint32_t seed, double rms = 1000) {
  std::lock_guard<std::mutex> hold(Engine);
  return MixBand(s, seconds, seed, rms);
}
double Seconds(const BandSignal& s) {
  std::lock_guard<std::mutex> hold(Engine);
  return BandSignalAlone(s).size() / 8000.0;
}

// SNR (dB in 2500 Hz) of the deep receiver's 1 % character errors alone, by profile.
constexpr double Threshold[3] = {-20.4, -17.2, -14.2};
constexpr int Threads = 4;
const int SpeedOf[3] = {1, 2, 4};

struct Heard {
  std::string Text;
  double FirstChar = -1;  // s
};

std::vector<BandOver> Scan(const std::vector<int16_t>& audio) {
  std::vector<BandOver> overs;
  BandScanner scanner(BandScanner::DefaultLow, BandScanner::DefaultHigh, [&](const BandOver& o) { overs.push_back(o); });
  for (size_t i = 0; i < audio.size(); i += 2048) scanner.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  scanner.Finish();
  return overs;
}

// The deep receiver at the signal's centre, searching `span` Hz either side
// (20 and not settling: as the scanner's receivers do): its text and the
// start of its first character's symbol.
Heard DeepAlone(int item, double centre, const std::vector<int16_t>& audio, double span = 100, bool settle = true) {
  Heard h;
  bool pending = false;
  DeepReceiver rx(SpeedProfiles[item], centre, [&](char m, char) { h.Text += m, pending = true; },
                  [&](const DeepSymbol& s) {
                    if (pending && h.FirstChar < 0) h.FirstChar = s.Start / 8000;
                    pending = false;
                  },
                  span, settle);
  for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  return h;
}

const BandOver* Find(const std::vector<BandOver>& overs, const BandSignal& s) {
  for (const BandOver& o : overs)
    if (std::abs(o.Centre - s.Centre) < 3 && o.Speed == SpeedOf[s.SpeedItem]) return &o;
  return nullptr;
}


template <typename F>
auto Parallel(int n, F f) {
  std::vector<decltype(f(0))> out(n);
  for (int first = 0; first < n; first += Threads) {
    std::vector<std::future<decltype(f(0))>> jobs;
    for (int i = first; i < std::min(n, first + Threads); ++i) jobs.push_back(std::async(std::launch::async, f, i));
    for (int i = first; i < std::min(n, first + Threads); ++i) out[i] = jobs[i - first].get();
  }
  return out;
}

// Six centres that do not overlap, with random speeds, in 300..2700 Hz.
std::vector<BandSignal> SixSignals(std::mt19937& rng, int trial) {
  std::vector<BandSignal> s;
  std::uniform_real_distribution<double> where(300, 2700), over(2, 25), start(1, 6);
  while (s.size() < 6) {
    const int item = static_cast<int>(rng() % 3);
    const double c = where(rng), half = SpeedProfiles[item].BandEdge;
    bool clear = true;
    for (const BandSignal& o : s) clear = clear && std::abs(o.Centre - c) >= half + SpeedProfiles[o.SpeedItem].BandEdge + 28;
    if (!clear) continue;
    s.push_back({TestText(60, 900 + 10 * trial + static_cast<int>(s.size())), item, c, Threshold[item] + over(rng), start(rng)});
  }
  return s;
}

// A trial's recording: the signals sent (the one measured first), its length and its noise's seed.
struct Recording {
  std::vector<BandSignal> Sent;
  double Seconds = 0;
  uint32_t Seed = 0;
};
Recording Made(std::vector<BandSignal> sent, uint32_t seed) {
  double seconds = 0;
  for (const BandSignal& s : sent) seconds = std::max(seconds, s.Start + Seconds(s) + 12);
  return {std::move(sent), seconds, seed};
}
// The found and neighbour trials start each signal within a second of a
// whole second: what a receiver copies of a weak signal moves with where its
// symbols fall on the receiver's sample grid, so one start would measure one
// phase of it.
Recording FoundTrial(int item, int t) {
  std::mt19937 rng(1000 * item + t);
  const double c = std::uniform_real_distribution<double>(300, 2700)(rng);
  return Made({{TestText(40, 500 + t), item, c, Threshold[item] + 2, 3 + std::uniform_real_distribution<double>(0, 1)(rng)}},
              77 + t);
}
Recording CopiedTrial(int t) {
  std::mt19937 rng(4242 + t);
  return Made(SixSignals(rng, t), 300 + t);
}
Recording NeighbourTrial(int item, int t) {
  const double apart = item == 2 ? 160 : 100;
  std::mt19937 rng(77 + t);
  const double c = std::uniform_real_distribution<double>(500, 2400)(rng);
  std::uniform_real_distribution<double> phase(0, 1);
  const double weak = 2 + phase(rng), strong = 1 + phase(rng);
  return Made({{TestText(60, 700 + t), item, c, Threshold[item] + 3, weak},
               {TestText(80, 800 + t), item, c + (t % 2 ? apart : -apart), Threshold[item] + 33, strong}},
              600 + t);
}

// One trial's signals and the band lines on it, for tracing a miss.
int Trace(const char* table, int item, int t) {
  Recording rec;
  if (std::strcmp(table, "found") == 0) rec = FoundTrial(item, t);
  else if (std::strcmp(table, "copied") == 0) rec = CopiedTrial(t);
  else if (std::strcmp(table, "neighbour") == 0) rec = NeighbourTrial(item, t);
  else return 1;
  for (const BandSignal& s : rec.Sent)
    std::printf("sent  %6.2f %8.2f %d %6.1f %s\n", s.Start, s.Centre, SpeedOf[s.SpeedItem], s.SnrDb, s.Text.c_str());
  const std::vector<int16_t> audio = Mix(rec.Sent, rec.Seconds, rec.Seed);
  for (const BandOver& o : Scan(audio))
    std::printf("heard %6.2f %8.2f %d %6.1f %s\n", o.Start, o.Centre, o.Speed, o.Snr, o.Text.c_str());
  for (const BandSignal& s : rec.Sent)
    std::printf("alone %8.2f %s\n", s.Centre, DeepAlone(s.SpeedItem, s.Centre, Mix({s}, rec.Seconds, rec.Seed)).Text.c_str());
  for (const BandSignal& s : rec.Sent)
    std::printf("beside %7.2f %s\n", s.Centre, DeepAlone(s.SpeedItem, s.Centre, audio, 20, false).Text.c_str());
  return 0;
}

void FoundTable(int trials) {
  std::printf("found: one signal 2 dB over the deep receiver's 1 %% point, random centre 300..2700 Hz, %d trials a speed\n",
              trials);
  std::printf("speed  SNR dB   found   first char within 5 symbols   late symbols: mean  max\n");
  for (int item = 0; item < 3; ++item) {
    struct Trial {
      bool Found = false;
      double Late = 0;  // symbols
    };
    const auto results = Parallel(trials, [item](int t) {
      const Recording rec = FoundTrial(item, t);
      const BandSignal& s = rec.Sent[0];
      const double seconds = rec.Seconds;
      const std::vector<BandOver> overs = Scan(Mix(rec.Sent, rec.Seconds, rec.Seed));
      Trial r;
      const BandOver* o = Find(overs, s);
      if (!o) return r;
      r.Found = true;
      const Heard clean = DeepAlone(item, s.Centre, Mix({s}, seconds, 0, 0));  // no noise
      r.Late = (o->FirstChar - clean.FirstChar) * SpeedOf[item];
      return r;
    });
    int found = 0, prompt = 0;
    double late = 0, most = 0;
    std::string missed;
    for (int t = 0; t < trials; ++t) {
      const Trial& r = results[t];
      if (!r.Found) missed += " " + std::to_string(t);
      if (!r.Found) continue;
      ++found;
      prompt += r.Late <= 5;
      late += r.Late;
      most = std::max(most, r.Late);
    }
    std::printf("%-6d %-8.1f %5.1f %%  %5.1f %%                       %6.1f  %5.1f   not found in trials:%s\n", SpeedOf[item],
                Threshold[item] + 2, 100.0 * found / trials, 100.0 * prompt / trials, found ? late / found : 0, most,
                missed.c_str());
  }
}

struct Copy {
  double Band = 0, Alone = 0;  // CER
  double Later = 0;  // CER alone, the recording 63 samples later (as the scanner hears it, behind its Hilbert filter)
};

// Without the spaces at either end, as a band line gives an over's text.
std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// `alone`: the signal's recording by itself, with the same noise.
Copy CopyOne(const std::vector<BandOver>& overs, const BandSignal& s, const std::vector<int16_t>& alone) {
  Copy c;
  const BandOver* o = Find(overs, s);
  const std::string sent = Trimmed(s.Text);
  c.Band = o ? CharacterErrorRate(sent, o->Text) : 1;
  c.Alone = CharacterErrorRate(sent, Trimmed(DeepAlone(s.SpeedItem, s.Centre, alone).Text));
  return c;
}

void CopiedTable(int trials) {
  std::printf("\ncopied: six signals at once, random speeds and non-overlapping centres, 2..25 dB over the 1 %% points\n");
  const auto results = Parallel(trials, [](int t) {
    const Recording rec = CopiedTrial(t);
    const std::vector<BandOver> overs = Scan(Mix(rec.Sent, rec.Seconds, rec.Seed));
    std::vector<Copy> c;
    for (const BandSignal& s : rec.Sent) {
      const std::vector<int16_t> alone = Mix({s}, rec.Seconds, rec.Seed);
      c.push_back(CopyOne(overs, s, alone));
      std::vector<int16_t> later(63, 0);
      later.insert(later.end(), alone.begin(), alone.end());
      c.back().Later = CharacterErrorRate(Trimmed(s.Text), Trimmed(DeepAlone(s.SpeedItem, s.Centre, later).Text));
    }
    return c;
  });
  int within = 0, all = 0, worse = 0, better = 0;
  double band = 0, alone = 0, worst = -1;
  std::string misses;
  for (int t = 0; t < trials; ++t)
    for (size_t i = 0; i < results[t].size(); ++i) {
      const Copy& c = results[t][i];
      ++all;
      worse += c.Later - c.Alone > 0.01, better += c.Alone - c.Later > 0.01;
      within += c.Band - c.Alone <= 0.01;
      band += c.Band, alone += c.Alone;
      worst = std::max(worst, c.Band - c.Alone);
      if (c.Band - c.Alone > 0.01) misses += " " + std::to_string(t) + "." + std::to_string(i);
    }
  std::printf("signals %d: CER mean band %.2f %% alone %.2f %%; within 1 point of alone %d (%.1f %%); worst %+.1f points\n",
              all, 100 * band / all, 100 * alone / all, within, 100.0 * within / all, 100 * worst);
  std::printf("more than 1 point over alone (trial.signal):%s\n", misses.c_str());
  std::printf("the deep receiver alone on its own recording 63 samples later: more than 1 point worse on %d, better on %d\n",
              worse, better);
}

// The deep receiver beside the neighbour, searching as the scanner's
// receivers do (20 Hz either side, taking its lock at once), tells what the
// scanner adds to what the receiver itself loses there.
void NeighbourTable(int trials) {
  std::printf("\na weak signal (3 dB over its 1 %% point) beside one 30 dB stronger, centres 100 Hz (speed 4: 160 Hz) apart\n");
  std::printf("(beside: the deep receiver at the weak signal's centre on the same recording, searching 20 Hz either side)\n");
  std::printf("speed  CER band   CER alone   CER beside   worst (points)\n");
  for (int item = 0; item < 3; ++item) {
    struct Row {
      Copy C;
      double Beside = 0;
    };
    const auto r = Parallel(trials, [item](int t) {
      const Recording rec = NeighbourTrial(item, t);
      const std::vector<int16_t> audio = Mix(rec.Sent, rec.Seconds, rec.Seed);
      const BandSignal& s = rec.Sent[0];
      Row row{CopyOne(Scan(audio), s, Mix({s}, rec.Seconds, rec.Seed)), 0};
      row.Beside = CharacterErrorRate(Trimmed(s.Text), Trimmed(DeepAlone(item, s.Centre, audio, 20, false).Text));
      return row;
    });
    double inBand = 0, byItself = 0, beside = 0, most = -1;
    std::string missed;
    for (int t = 0; t < trials; ++t) {
      const Copy& c = r[t].C;
      inBand += c.Band, byItself += c.Alone, beside += r[t].Beside, most = std::max(most, c.Band - c.Alone);
      if (c.Band - c.Alone > 0.01) missed += " " + std::to_string(t);
    }
    std::printf("%-6d %6.2f %%   %6.2f %%    %6.2f %%     %+5.1f   over 1 point in trials:%s\n", SpeedOf[item],
                100 * inBand / trials, 100 * byItself / trials, 100 * beside / trials, 100 * most, missed.c_str());
  }
}

// `seconds` of an input made a block at a time, the lines it gives.
size_t LinesOn(double seconds, const std::function<void(int16_t*, size_t, uint64_t)>& make) {
  size_t lines = 0;
  BandScanner scanner(BandScanner::DefaultLow, BandScanner::DefaultHigh, [&](const BandOver&) { ++lines; });
  std::vector<int16_t> block(8000);
  for (uint64_t at = 0; at < static_cast<uint64_t>(seconds * 8000); at += block.size()) {
    make(block.data(), block.size(), at);
    scanner.Feed(block.data(), block.size());
  }
  scanner.Finish();
  return lines;
}

void NothingTable(double seconds) {
  std::printf("\nnothing invented: lines in %.0f minutes of each input\n", seconds / 60);
  const std::vector<int16_t> id = CwIdAlone("G4ABC", 1234);
  const uint64_t period = id.size() + 8000;
  const auto lines = Parallel(4, [seconds, &id, period](int kind) {
    std::mt19937 rng(kind + 1);
    std::normal_distribution<double> noise(0, 1000);
    std::uniform_int_distribution<int> dither(-1, 1);
    return LinesOn(seconds, [&](int16_t* b, size_t n, uint64_t at) {
      for (size_t i = 0; i < n; ++i) {
        const uint64_t k = at + i;
        double v = 0;
        if (kind == 0) v = noise(rng);
        else if (kind == 1) v = dither(rng);
        else if (kind == 2) v = 8000 * std::sin(2 * 3.14159265358979 * 1234.5 * k / 8000) + noise(rng);
        else v = (k % period < id.size() ? 0.25 * id[k % period] : 0) + noise(rng);  // a second between
        b[i] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
      }
    });
  });
  const char* names[4] = {"white noise (rms 1000)", "dithered silence (+-1 LSB)", "a carrier at 1234.5 Hz, +17 dB, in noise",
                          "keyed Morse (the identification again and again), +17 dB, in noise"};
  for (int k = 0; k < 4; ++k) std::printf("  %-55s %zu\n", names[k], lines[k]);
}

// Heap in use, kB: what the scanner allocates (the resident size hides it
// when the heap reuses memory the recordings' making freed).
long HeapKb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

// Six signals at once, sending all the time; with `calls`, each station
// calls CQ and then sends what a first over holds (for the window's picture:
// its lists fill and its texts read as on the air).
std::vector<int16_t> Busy(double seconds, bool calls = false) {
  const char* call[6] = {"G4ABC", "M0XYZ", "DL2KW", "F5ZQ", "K1RTA", "JA1QY"};
  const char* over[6] = {"NAME PETER QTH YORK RIG 50 W DIPOLE", "NAME SUE QTH LEEDS RIG 100 W LOOP",
                         "NAME KLAUS QTH BONN RIG 10 W VERTICAL", "NAME JEAN QTH LYON RIG 25 W YAGI",
                         "NAME BOB QTH TROY RIG 5 W LONG WIRE", "NAME KEN QTH OSAKA RIG 50 W BEAM"};
  std::mt19937 rng(99);
  std::vector<BandSignal> six = SixSignals(rng, 99);
  for (size_t i = 0; i < six.size(); ++i) {
    BandSignal& s = six[i];
    const int length = s.SpeedItem == 0 ? 100 : s.SpeedItem == 1 ? 200 : 400;
    if (!calls) {
      s.Text = TestText(length, 99);
      continue;
    }
    const std::string c = call[i];
    s.Text = "CQ CQ DE " + c + " " + c + " K";
    while (s.Text.size() < static_cast<size_t>(length)) s.Text += " DE " + c + " " + over[i] + " 73 CQ DE " + c + " K";
  }
  return Mix(six, seconds, 5);
}

// The busy recording as an 8000/s mono WAV file of 32-bit floats (what the
// JACK loop's ALSA device takes), for the window's figure.
bool WriteBusy(const char* path, double seconds) {
  const std::vector<int16_t> s = Busy(seconds, true);
  std::vector<float> f(s.size());
  for (size_t i = 0; i < s.size(); ++i) f[i] = s[i] / 32768.0f;
  const uint32_t data = static_cast<uint32_t>(4 * f.size()), rate = 8000, bytes = 4 * rate, fmtLen = 16;
  const uint16_t ieeeFloat = 3, channels = 1, align = 4, bits = 32;
  const uint32_t riff = 36 + data;
  std::ofstream out(path, std::ios::binary);
  auto put = [&out](const void* p, size_t n) { out.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); };
  put("RIFF", 4), put(&riff, 4), put("WAVEfmt ", 8), put(&fmtLen, 4), put(&ieeeFloat, 2), put(&channels, 2);
  put(&rate, 4), put(&bytes, 4), put(&align, 2), put(&bits, 2), put("data", 4), put(&data, 4), put(f.data(), data);
  return static_cast<bool>(out);
}

void CostTable() {
  std::printf("\ncost on one core: six signals at once (2 minutes), and white noise alone (10 minutes)\n");
  const std::vector<int16_t> busy = Busy(120), quiet = Mix({}, 600, 6);
  for (const auto* audio : {&busy, &quiet}) {
    const long before = HeapKb();
    const auto t0 = std::chrono::steady_clock::now();
    size_t lines = 0;
    {
      BandScanner scanner(BandScanner::DefaultLow, BandScanner::DefaultHigh, [&](const BandOver&) { ++lines; });
      const long built = HeapKb();
      const auto t1 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < audio->size(); i += 2048)
        scanner.Feed(audio->data() + i, std::min<size_t>(2048, audio->size() - i));
      scanner.Finish();
      const auto t2 = std::chrono::steady_clock::now();
      const double all = std::chrono::duration<double>(t2 - t0).count(), run = std::chrono::duration<double>(t2 - t1).count();
      std::printf("  %-14s %6.0fx real time (%4.0fx after building, %.2f s); %zu lines; heap +%.1f MB built, +%.1f MB after\n",
                  audio == &busy ? "six signals" : "noise", audio->size() / 8000.0 / all, audio->size() / 8000.0 / run,
                  std::chrono::duration<double>(t1 - t0).count(), lines, (built - before) / 1024.0, (HeapKb() - before) / 1024.0);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "six") == 0) return WriteBusy(argv[2], 70) ? 0 : 1;
  if (argc == 5 && std::strcmp(argv[1], "trace") == 0) {
    const int speed = std::atoi(argv[3]);  // 1, 2 or 4: profile 0, 1, 2
    return Trace(argv[2], speed == 4 ? 2 : speed - 1, std::atoi(argv[4]));
  }
  bool quick = false;
  std::vector<std::string> only;  // the tables named; none: all
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "quick") == 0) quick = true;
    else only.push_back(argv[i]);
  }
  auto run = [&only](const char* table) { return only.empty() || std::find(only.begin(), only.end(), table) != only.end(); };
  const auto t0 = std::chrono::steady_clock::now();
  if (run("cost")) CostTable();
  // 200 trials a speed: a found rate of 95 % is then known to about +-1.5 points.
  if (run("found")) FoundTable(quick ? 8 : 200);
  if (run("copied")) CopiedTable(quick ? 4 : 100);
  if (run("neighbour")) NeighbourTable(quick ? 4 : 100);
  if (run("nothing")) NothingTable(quick ? 600 : 3600);
  std::printf("\n(%.0f s)\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return 0;
}
