// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver on its own transmitter's signal through a channel:
// copy at every speed, offset, drift, timing, clock error, a second over,
// the squelch on noise and silence, and the described receiver beside it.
#include "rx/deep_receiver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "modem/tables.h"
#include "receiver_fixture.h"
#include "rx/tones.h"
#include "station/station.h"
#include "station/toggles.h"
#include "support/deep_channel.h"

// operator new counts its calls on this thread while `countAllocations`
// is set: the receiver runs on the capture path, where a run must not
// allocate.
namespace {
thread_local bool countAllocations = false;
thread_local size_t allocations = 0;
}  // namespace
void* operator new(std::size_t n) {
  if (countAllocations) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
struct Copy {
  std::string Main, Alt;
  std::vector<DeepSymbol> Symbols;
  double Snr = 0, Offset = 0;  // estimates while locked, the latest
};

// Feeds `audio` in blocks of `block` samples, as capture hands it over.
Copy Receive(int speedItem, const std::vector<int16_t>& audio, size_t block = 2048) {
  Copy c;
  DeepReceiver rx(SpeedProfiles[speedItem], 1000, [&c](char m, char a) { c.Main += m, c.Alt += a; },
                  [&c](const DeepSymbol& s) { c.Symbols.push_back(s); });
  for (size_t i = 0; i < audio.size(); i += block) {
    rx.Feed(audio.data() + i, std::min(block, audio.size() - i));
    if (rx.Locked()) c.Snr = rx.Snr(), c.Offset = rx.Offset();  // the last while it heard the signal
  }
  return c;
}

std::vector<int16_t> Through(const std::string& text, int speedItem, Channel ch) {
  return ApplyChannel(RenderText(text, speedItem), ch);
}

unsigned SymbolLen(int speedItem) { return SpeedProfiles[speedItem].SymbolLen; }
}  // namespace

// 4, 3 and 4 dB above the SNR at which the benchmark measures 1 % character
// errors (speed 1 -20.1 dB, 2 -17.2 dB, 4 -14.1 dB): there 5 seeds of the
// benchmark's 500-character text give 0, 1 and 0 errors in 2500 characters;
// 2 of 100 leave room for this seed's acquisition.
struct NoisyCase {
  int SpeedItem;
  double SnrDb;
};
class DeepLoopback : public ::testing::TestWithParam<NoisyCase> {};
TEST_P(DeepLoopback, CopiesThroughNoise) {
  const NoisyCase p = GetParam();
  const std::string text = TestText(100, 3);
  Channel ch;
  ch.SnrDb = p.SnrDb;
  ch.LeadSamples = 0.4 * SymbolLen(p.SpeedItem);
  const Copy c = Receive(p.SpeedItem, Through(text, p.SpeedItem, ch));
  EXPECT_LE(CharacterErrorRate(text, c.Main), 0.02) << c.Main;
}
INSTANTIATE_TEST_SUITE_P(EverySpeed, DeepLoopback,
                         ::testing::Values(NoisyCase{0, -16}, NoisyCase{1, -14}, NoisyCase{2, -10}),
                         [](const auto& p) { return "Speed" + std::to_string(SpeedProfiles[p.param.SpeedItem].SpeedFactor); });

// The alternative pane gets the other alphabet of the same pairs, and the
// shifted characters in both.
TEST(DeepReceiver, WritesBothAlphabets) {
  Channel ch;
  ch.SnrDb = 0;
  ch.LeadSamples = 5000;
  const Copy c = Receive(2, Through("CQ CQ ABC ?@=", 2, ch));
  ASSERT_GE(c.Main.size(), 7u);
  EXPECT_EQ(c.Main.substr(c.Main.size() - 7), "ABC ?@=");
  EXPECT_EQ(c.Alt.substr(c.Alt.size() - 7), "OV.W?@=");
}

// What the channel does to the signal, each at -8 dB (6, 9 and 12 dB above
// the 1 % points of speeds 4, 2 and 1) on a 100-character text: offsets out
// to the edges of the +-100 Hz search (where a tone-step alias fits nearly
// as well), starts anywhere in a symbol, a sound card's clock 1000 ppm off
// either way, and drifts of 3 and 5 Hz a minute (4 and 7 Hz over the text
// at speed 1; at 5 Hz a minute a loop too slow loses it there).
struct ChannelCase {
  const char* Name;
  int SpeedItem;
  Channel Ch;
};
class DeepChannel : public ::testing::TestWithParam<ChannelCase> {};
TEST_P(DeepChannel, Tracks) {
  const ChannelCase& p = GetParam();
  const std::string text = TestText(100, 5);
  const Copy c = Receive(p.SpeedItem, Through(text, p.SpeedItem, p.Ch));
  EXPECT_LE(CharacterErrorRate(text, c.Main), 0.02) << c.Main;
}
Channel Make(double offset, double lead, double drift, double ppm) {
  Channel c;
  c.SnrDb = -8;
  c.OffsetHz = offset;
  c.LeadSamples = lead;
  c.DriftHzPerMin = drift;
  c.ClockPpm = ppm;
  return c;
}
INSTANTIATE_TEST_SUITE_P(
    Conditions, DeepChannel,
    ::testing::Values(ChannelCase{"Up19Hz", 1, Make(19, 0, 0, 0)}, ChannelCase{"Down18Hz", 2, Make(-18.3, 0, 0, 0)},
                      ChannelCase{"Up47Hz", 0, Make(47, 0, 0, 0)}, ChannelCase{"Down99Hz", 1, Make(-99, 0, 0, 0)},
                      ChannelCase{"Up99Hz", 2, Make(99.3, 0, 0, 0)}, ChannelCase{"Drift5", 0, Make(0, 0, 5, 0)},
                      ChannelCase{"StartThreeTenths", 1, Make(0, 0.3 * 4096, 0, 0)},
                      ChannelCase{"StartSevenTenths", 2, Make(2.5, 0.7 * 2048 + 8000, 0, 0)},
                      ChannelCase{"ClockFast", 1, Make(0, 1000, 0, 1000)}, ChannelCase{"ClockSlow", 2, Make(0, 1000, 0, -1000)},
                      ChannelCase{"Drift", 0, Make(-3, 0, 3, 0)}),
    [](const auto& p) { return std::string(p.param.Name); });

// Two paths 35 samples apart, the second at 0.6: the channel's notches sit
// 228 Hz apart, one at 1029 Hz, so at speed 1 tone 9 (1032 Hz) comes 8 dB
// down and tone 1 (968 Hz) 1.7 dB up: every pair with tone 9 has one tone
// about 10 dB weaker than the other, and must not read as the stronger tone
// alone. At -5 dB it is still 15 dB over the noise.
TEST(DeepReceiver, CopiesPairsWhoseTonesFadeApart) {
  const std::string text = "TTT QQQ 444 777 000 ... TQ47 0.T Q4 70";
  std::vector<int16_t> clean = RenderText(text, 0);
  std::vector<int16_t> echoed(clean.size());
  for (size_t n = 0; n < clean.size(); ++n) echoed[n] = static_cast<int16_t>(0.6 * clean[n] + 0.6 * 0.6 * (n >= 35 ? clean[n - 35] : 0));
  Channel ch;
  ch.SnrDb = -5;
  ch.LeadSamples = 3000;
  const Copy c = Receive(0, ApplyChannel(echoed, ch));
  EXPECT_LE(CharacterErrorRate(text, c.Main), 1.0 / text.size()) << c.Main;
}

// After an over, a second one from another transmitter start (another
// timing) is locked on within 3 symbols of its start, by the receiver's own
// count of samples (fed 16 at a time), and both are copied whole, with no
// stray character between them. At -8 dB the benchmark locks 1.3 to 2.9
// symbols in at every speed (at -10 dB) and copies without error.
class DeepSecondOver : public ::testing::TestWithParam<int> {};
TEST_P(DeepSecondOver, IsLockedWithinThreeSymbols) {
  const int item = GetParam();
  const double len = SymbolLen(item);
  const std::string first = TestText(30, 8), second = TestText(30, 9);
  Channel ch;
  ch.SnrDb = -8;
  ch.LeadSamples = 3000;
  ch.TailSamples = 3 * 8000 + 1234;  // three seconds of noise between the overs
  std::vector<int16_t> audio = Through(first, item, ch);
  ch.Seed = 2;
  ch.LeadSamples = 0.45 * len;
  const double start = audio.size() + ch.LeadSamples;  // input sample at which the second over begins
  const std::vector<int16_t> next = Through(second, item, ch);
  audio.insert(audio.end(), next.begin(), next.end());
  std::string copy;
  DeepReceiver rx(SpeedProfiles[item], 1000, [&copy](char m, char) { copy += m; });
  double locked = -1;  // symbols into the second over
  for (size_t i = 0; i < audio.size(); i += 16) {
    const bool was = rx.Locked();
    rx.Feed(audio.data() + i, std::min<size_t>(16, audio.size() - i));
    if (!was && rx.Locked() && i + 16 > start && locked < 0) locked = (i + 16 - start) / len;
  }
  EXPECT_GE(locked, 0) << "the lock held through three seconds of noise";
  EXPECT_LE(locked, 3.0);
  EXPECT_EQ(copy, first + second);
}
INSTANTIATE_TEST_SUITE_P(EverySpeed, DeepSecondOver, ::testing::Values(0, 1, 2),
                         [](const auto& p) { return "Speed" + std::to_string(SpeedProfiles[p.param].SpeedFactor); });

// Squelch: ten minutes of noise, and of +-1 LSB dithered silence, print at
// most one character each; a minute of digital silence prints nothing.
struct QuietCase {
  const char* Name;
  int SpeedItem;
  double Rms;
};
class DeepSquelch : public ::testing::TestWithParam<QuietCase> {};
TEST_P(DeepSquelch, PrintsNothingOnNoise) {
  const QuietCase& p = GetParam();
  const std::vector<int16_t> audio = Noise((p.Rms > 0 ? 600 : 60) * 8000, p.Rms, 11);
  const Copy c = Receive(p.SpeedItem, audio);
  EXPECT_LE(c.Main.size(), 1u) << c.Main;
}
INSTANTIATE_TEST_SUITE_P(TenMinutes, DeepSquelch,
                         ::testing::Values(QuietCase{"Noise4", 2, 3000}, QuietCase{"Dither2", 1, 0.6},
                                           QuietCase{"Silence1", 0, 0}),
                         [](const auto& p) { return std::string(p.param.Name); });

// Noise first, then the signal: the first character printed is the text's,
// on the centre and far off it (where a lock a tone step off would print
// garbage first).
TEST(DeepReceiver, NoSpuriousFirstCharacter) {
  for (int item = 0; item < 3; ++item)
    for (double offset : {0.0, 31.0, -52.5, 100.0}) {
      const std::string text = "CQ DE G4ABC K";
      Channel ch;
      ch.SnrDb = -8;
      ch.OffsetHz = offset;
      ch.LeadSamples = 6 * 8000 + 777;
      const Copy c = Receive(item, Through(text, item, ch));
      EXPECT_EQ(c.Main.substr(0, 4), "CQ D") << "speed item " << item << ", " << offset << " Hz: " << c.Main;
    }
}

// Strong signals on fading channels. Poor (two paths 2 ms apart, each
// fading with a Doppler spread of 1 Hz), 20 dB over the noise: a faded
// tone's spread must not read as a pair's second tone, nor a pair whose
// tones have faded apart as its stronger tone alone, nor the offset jump a
// tone step. The benchmark measures 0.1, 0.5 and 0.4 % at speeds 1, 2 and 4
// over five 500-character texts (before: 2.2, 9.2 and 3.2 % on its quick
// run); 2 % of this 150-character text leaves room for one seed's fades.
// Moderate (1 ms, 0.5 Hz) at +30 dB: the tones' keying and fading spread
// reach the positions a tone step outside the band far above the noise and
// must not read as signal there that holds the search a tone step off
// (locked 8 Hz low, the pairs read one tone out for 19 symbols: 8 %).
TEST(DeepReceiver, CopiesStrongFadingSignals) {
  struct Case {
    int SpeedItem;
    double SnrDb, DelayMs, SpreadHz;
    uint32_t Seed;
    unsigned Chars, TextSeed;
    double Limit;  // character error rate
  };
  for (const Case& p : {Case{0, 20, 2, 1, 3, 150, 12, 0.02}, Case{1, 20, 2, 1, 3, 150, 12, 0.02},
                        Case{2, 20, 2, 1, 3, 150, 12, 0.02}, Case{1, 30, 1, 0.5, 2, 200, 7, 0.01}}) {
    const std::string text = TestText(p.Chars, p.TextSeed);
    Channel ch;
    ch.SnrDb = p.SnrDb;
    ch.FadeDelayMs = p.DelayMs;
    ch.FadeSpreadHz = p.SpreadHz;
    ch.Seed = p.Seed;
    const Copy c = Receive(p.SpeedItem, Through(text, p.SpeedItem, ch));
    EXPECT_LE(CharacterErrorRate(text, c.Main), p.Limit)
        << "speed item " << p.SpeedItem << ", " << p.DelayMs << " ms " << p.SpreadHz << " Hz, " << p.SnrDb << " dB: " << c.Main;
  }
}

// Others on the band: a station 100 Hz away (160 Hz at speed 4, where its
// band begins one tone position past the signal's) 20 dB stronger, and a
// carrier 30 dB stronger as far away, at -8 dB: the receiver stays on its
// own signal, its noise estimate on the quieter side of the band, and its
// search does not walk its comb onto the neighbour's tones.
TEST(DeepReceiver, StaysOnItsSignalBesideStrongerOnes) {
  const std::string text = TestText(80, 13);
  for (int item = 0; item < 3; ++item) {
    const unsigned apart = item == 2 ? 160 : 100;  // Hz between the centres
    const std::vector<int16_t> other = RenderText(TestText(80, 14), item, 1000 + apart);
    Channel ch;
    ch.SnrDb = -8;
    ch.Neighbour = &other;
    ch.NeighbourDb = 20;
    Copy c = Receive(item, Through(text, item, ch));
    EXPECT_LE(CharacterErrorRate(text, c.Main), 0.02) << "station beside, speed item " << item << ": " << c.Main;
    ch.Neighbour = nullptr;
    ch.CarrierHz = 1000 + apart;
    ch.CarrierDb = 30;
    c = Receive(item, Through(text, item, ch));
    EXPECT_LE(CharacterErrorRate(text, c.Main), 0.02) << "carrier beside, speed item " << item << ": " << c.Main;
  }
}

// Receivers built on one filter bank (as the band scanner builds its many)
// decide every symbol as each would built alone: the bank is only read.
// Two signals 300 Hz apart, the receivers fed turn about in odd blocks.
TEST(DeepReceiver, ReceiversSharingABankHearAsEachAlone) {
  const std::vector<int16_t> other = RenderText(TestText(40, 15), 1, 1300);
  Channel ch;
  ch.SnrDb = -8;
  ch.Neighbour = &other;
  const std::vector<int16_t> audio = Through(TestText(40, 16), 1, ch);
  const double centres[2] = {1000, 1300};
  std::vector<DeepSymbol> alone[2], shared[2];
  for (int r = 0; r < 2; ++r) {
    DeepReceiver rx(SpeedProfiles[1], centres[r], [](char, char) {}, [&, r](const DeepSymbol& s) { alone[r].push_back(s); });
    rx.Feed(audio.data(), audio.size());
  }
  const auto bank = std::make_shared<const deep::FilterBank>(SpeedProfiles[1]);
  DeepReceiver a(bank, centres[0], [](char, char) {}, [&](const DeepSymbol& s) { shared[0].push_back(s); });
  DeepReceiver b(bank, centres[1], [](char, char) {}, [&](const DeepSymbol& s) { shared[1].push_back(s); });
  for (size_t i = 0; i < audio.size(); i += 777) {
    const size_t n = std::min<size_t>(777, audio.size() - i);
    a.Feed(audio.data() + i, n);
    b.Feed(audio.data() + i, n);
  }
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(centres[r]);
    ASSERT_GT(alone[r].size(), 40u);  // the 40 characters heard
    ASSERT_EQ(shared[r].size(), alone[r].size());
    for (size_t i = 0; i < alone[r].size(); ++i) {
      EXPECT_EQ(shared[r][i].Pair, alone[r][i].Pair) << i;
      EXPECT_EQ(shared[r][i].Start, alone[r][i].Start) << i;
      EXPECT_EQ(shared[r][i].Likelihood, alone[r][i].Likelihood) << i;
    }
  }
}

// Acquisition, tracking, the squelch closing after an over and the lock on
// the next: none of it allocates once the receiver is built.
TEST(DeepReceiver, ARunAllocatesNothing) {
  Channel ch;
  ch.SnrDb = -8;
  ch.LeadSamples = 5000;
  ch.TailSamples = 3 * 8000;
  std::vector<int16_t> audio = Through(TestText(40, 6), 1, ch);
  audio.insert(audio.end(), audio.begin(), audio.end());  // a second over after the gap
  char text[256];
  size_t printed = 0;
  DeepReceiver rx(SpeedProfiles[1], 1000, [&](char m, char) { text[printed++ % sizeof text] = m; },
                  [](const DeepSymbol&) {});
  countAllocations = true;
  for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
  countAllocations = false;
  EXPECT_EQ(allocations, 0u);
  EXPECT_GE(printed, 80u);  // both overs were heard
}

// The estimates the status bar shows, 6 dB over the 1 % points (speed 1
// -20 dB, 2 -17 dB, 4 -14 dB), near the centre and far off it: at the end
// of the over within 1 dB and 0.5 Hz of the truth, and from the 16th
// symbol of the lock on never more than 1.5 dB and 0.6 Hz off (the SNR
// read 2 to 4 dB low there while its averages still held the lock's first
// estimate and the opening idle's pattern energy).
struct EstimateCase {
  int SpeedItem;
  double SnrDb, OffsetHz;
};
class DeepEstimates : public ::testing::TestWithParam<EstimateCase> {};
TEST_P(DeepEstimates, AreWithinADecibelAndHalfAHertz) {
  const EstimateCase& p = GetParam();
  Channel ch;
  ch.SnrDb = p.SnrDb;
  ch.OffsetHz = p.OffsetHz;
  ch.LeadSamples = 3 * 8000;
  const std::vector<int16_t> audio = Through(TestText(60, 4), p.SpeedItem, ch);
  DeepReceiver rx(SpeedProfiles[p.SpeedItem], 1000, [](char, char) {});
  double snr = 0, offset = 0, worstSnr = 0, worstOffset = 0;
  size_t lockedFor = 0;  // input samples
  for (size_t i = 0; i < audio.size(); i += 333) {
    rx.Feed(audio.data() + i, std::min<size_t>(333, audio.size() - i));
    if (!rx.Locked()) continue;
    snr = rx.Snr(), offset = rx.Offset();
    lockedFor += 333;
    if (lockedFor < 16 * SymbolLen(p.SpeedItem)) continue;
    worstSnr = std::max(worstSnr, std::abs(snr - p.SnrDb));
    worstOffset = std::max(worstOffset, std::abs(offset - p.OffsetHz));
  }
  EXPECT_NEAR(snr, p.SnrDb, 1.0);
  EXPECT_NEAR(offset, p.OffsetHz, 0.5);
  EXPECT_LE(worstSnr, 1.5);
  EXPECT_LE(worstOffset, 0.6);
}
INSTANTIATE_TEST_SUITE_P(SixDecibelsOver, DeepEstimates,
                         ::testing::Values(EstimateCase{0, -14, 1}, EstimateCase{1, -11, -63.5}, EstimateCase{2, -8, 1},
                                           EstimateCase{2, -8, 88}));

// The trace's per-symbol record.
TEST(DeepReceiver, EstimatesSnrAndOffsetAndTracesSymbols) {
  Channel ch;
  ch.SnrDb = -10;
  ch.OffsetHz = 7.25;
  const Copy c = Receive(2, Through(TestText(60, 4), 2, ch), 333);
  EXPECT_NEAR(c.Snr, -10, 1.5);
  EXPECT_NEAR(c.Offset, 7.25, 0.3);
  ASSERT_GT(c.Symbols.size(), 60u);
  for (size_t i = 1; i < c.Symbols.size(); ++i) {
    EXPECT_EQ(c.Symbols[i].Number, c.Symbols[i - 1].Number + 1);
    EXPECT_NEAR(c.Symbols[i].Start - c.Symbols[i - 1].Start, 2048, 2048 / 32);  // a tracking step at most
    EXPECT_GE(c.Symbols[i].Margin, 0);
  }
}

// The described receiver's text, tone decisions, AFC and pictures are the
// same whether or not the deep receiver runs on the very same captured blocks.
class DeepBeside : public ReceiverTest {
 protected:
  static void SetUpTestSuite() {  // the transmitter's controls come and go before the fixture's
    Channel ch;
    ch.SnrDb = -3;
    ch.OffsetHz = 1.5;
    signal = Through(TestText(40, 6), 1, ch);
  }
  static std::vector<int16_t> signal;
};
std::vector<int16_t> DeepBeside::signal;

TEST_F(DeepBeside, LeavesTheDescribedReceiverAlone) {
  auto run = [&](bool deep) {
    MemoryTextBox deepMain;
    form.Memo1.Clear();  // each run from the same start
    form.Memo2.Clear();
    station.ResetRecord();
    ResetReceiver(TheStation().Main);
    StartReceiving(1);
    TheStation().Deep.Set(deep, {&deepMain, nullptr, nullptr});
    Play(signal);
    std::string trace;
    for (size_t b = 0; b * CaptureBlockLen < signal.size() + 4 * CaptureBlockLen; ++b)
      if (FeedBlock())
        trace += std::to_string(TheStation().Main.RxTones[0]) + std::to_string(TheStation().Main.RxTones[1]) + " " +
                 std::to_string(station.Record().CentreFreq) + " " + std::to_string(TheStation().Main.SyncOffset) + ",";
    EXPECT_EQ(deep, deepMain.Length() > 30) << deepMain.Text();
    TheStation().Deep.Set(false);
    StopCapture();
    std::string pixels;
    for (const Canvas* c : {&form.Image1, &form.Image2, &form.Image3})
      pixels.append(reinterpret_cast<const char*>(c->Pixels()), c->Width() * c->Height() * sizeof *c->Pixels());
    return form.Memo1.Text() + "|" + form.Memo2.Text() + "|" + trace + "|" + pixels;
  };
  const std::string alone = run(false);
  EXPECT_EQ(run(true), alone);
}

// In test mode the described receiver reads the test sequence instead of the
// captured blocks, and the deep receiver beside it reads it too: its pane
// shows the test message while the input hears only silence.
TEST_F(DeepBeside, CopiesTheTestSequenceInTestMode) {
  MemoryTextBox deepMain;
  StartReceiving(1, 900);  // the test waveforms sit around 900 Hz
  TheStation().Deep.Set(true, {&deepMain, nullptr, nullptr});
  Button2Click();  // Test On
  FeedRuns(TestSequenceLength + 10);
  EXPECT_EQ(deepMain.Text().substr(0, std::strlen(TestMessage)), TestMessage);
  Button2Click();  // Test Off: silence again, and nothing more is printed
  const std::string copied = deepMain.Text();
  FeedRuns(20);
  EXPECT_EQ(deepMain.Text(), copied);
  TheStation().Deep.Set(false);
}
