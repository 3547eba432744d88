// SPDX-License-Identifier: GPL-3.0-or-later
// The deep receiver on fading channels: near its threshold on the poor
// channel, and on fading that spreads each tone wider than its matched
// filter (flutter): the spectrum under the symbol envelope, and copy
// through a 10 Hz Watterson channel at every speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "modem/modem_state.h"
#include "modem/tables.h"
#include "rx/deep/filter_bank.h"
#include "rx/deep/front_end.h"
#include "rx/deep_receiver.h"
#include "support/deep_channel.h"

namespace {
// Mean character errors of the deep receiver over seeds 1..`seeds` of a
// Watterson channel (two equal paths `delayMs` apart, Doppler `spreadHz`).
double FadingErrors(int item, const std::string& text, double snr, double delayMs, double spreadHz, int seeds) {
  const std::vector<int16_t> tx = RenderText(text, item);
  double mean = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    Channel ch;
    ch.SnrDb = snr;
    ch.FadeDelayMs = delayMs;
    ch.FadeSpreadHz = spreadHz;
    ch.Seed = static_cast<uint32_t>(seed);
    const std::vector<int16_t> audio = ApplyChannel(tx, ch);
    std::string copy;
    DeepReceiver rx(SpeedProfiles[item], 1000, [&copy](char m, char) { copy += m; });
    for (size_t i = 0; i < audio.size(); i += 2048) rx.Feed(audio.data() + i, std::min<size_t>(2048, audio.size() - i));
    mean += CharacterErrorRate(text, copy) / seeds;
  }
  return mean;
}

// The transmitter's "EEEE" is three idle symbols (tone 5) and then tone 9
// four times: `check` on the second symbol and the fifth, each correlated
// with its spectrum, at every speed.
template <class Check>
void EachSteadyTone(Check check) {
  for (int item = 0; item < 3; ++item) {
    const deep::FilterBank bank(SpeedProfiles[item]);
    const std::vector<int16_t> tx = RenderText("EEEE", item);
    deep::FrontEnd in(1000, 8192);
    for (int16_t x : tx) in.Push(x);
    for (const auto& [symbol, tone] : {std::pair<int, int>{1, 4}, {4, 8}}) {
      deep::Window w;
      deep::Spectrum s;
      bank.Correlate(in, symbol * static_cast<double>(bank.SymbolLen()), 0, w, &s);
      SCOPED_TRACE(testing::Message() << "speed item " << item << " tone " << tone);
      check(bank, w, s, tone);
    }
  }
}
}  // namespace

// The poor channel (2 ms, 1 Hz) near the deep receiver's threshold, on
// these two seeds of its text. At speed 1 and -6 dB a symbol's two halves
// fade apart, and a fade's symbols were decided at the averaged amplitude
// with one phase, or at their own: weighed with a Rayleigh gain a half the
// errors went from 2.2 to 0.8 % (the benchmark's 2.6 to 1.1 %, the
// described receiver 1.6 %). Deeper, the squelch closed on a faded symbol
// and on the strong one beside it (weighed at the averaged amplitude, the
// fade was far below noise), and on an over's first fades before the fading
// was told: at speed 1 and -12 dB 4.8 / 3.2 % on the two seeds, at speed 2
// and -8 dB 3.6 / 2.4 %; weighing the fading likelihood with the gain
// followed a quarter symbol at a time, 0.4 / 0.6 and 1.4 / 1.0 % (at -6 dB
// 0.2 / 0.0).
TEST(DeepFading, CopiesThePoorChannelNearItsThreshold) {
  struct Case {
    int SpeedItem;
    double Snr;    // dB in 2500 Hz
    double Limit;  // mean character error rate over the seeds
  };
  for (const Case& p : {Case{0, -6, 0.016}, Case{0, -12, 0.015}, Case{1, -8, 0.02}})
    EXPECT_LE(FadingErrors(p.SpeedItem, TestText(500, 7), p.Snr, 2, 1, 2), p.Limit)
        << "speed item " << p.SpeedItem << " at " << p.Snr << " dB";
}


// A steady tone's spectrum peaks in its own bin, which holds the share of
// the power within FineReach bins that the bank says a steady tone's does
// (the share a signal's spread is measured against). A fine table a bin
// off, or strided wrong, moves the peak or the share.
TEST(DeepSpectrum, ASteadyToneFillsItsOwnBin) {
  EachSteadyTone([](const deep::FilterBank& bank, const deep::Window&, const deep::Spectrum& s, int tone) {
    const int own = deep::FilterBank::FineBinOf(tone);
    double around = 0;
    for (int j = own - deep::FineReach; j <= own + deep::FineReach; ++j) around += s.Power[j];
    for (int j = 0; j < deep::FineBins; ++j) {
      if (j != own) {
        EXPECT_LT(s.Power[j], s.Power[own]) << "bin " << j;
      }
    }
    EXPECT_NEAR(s.Power[own] / around, bank.SteadyShare(), 0.02);
  });
}

// A steady tone's correlation over each quarter of its symbol is the whole
// one's share that the quarter's energy predicts, in the same phase: the
// fading likelihood weighs the quarters as a gain that stays the same over
// them. Quarters cut half a baseband sample off (or more), or a quarter
// left unscaled, move the shares.
TEST(DeepSpectrum, ASteadyToneSplitsIntoQuartersAsTheBankPredicts) {
  EachSteadyTone([](const deep::FilterBank& bank, const deep::Window& w, const deep::Spectrum& s, int tone) {
    const int h = bank.PatternOf(tone, tone);
    const std::complex<double> whole = bank.Combine(w.Whole, h);
    for (int q = 0; q < deep::Quarters; ++q) {
      const std::complex<double> part = bank.Combine(s.Quarter[q], h);
      EXPECT_NEAR(std::abs(part) / std::abs(whole), bank.QuarterEnergy(h, q) / bank.Energy(h), 0.005) << "quarter " << q;
      EXPECT_NEAR(std::arg(part * std::conj(whole)), 0, 0.02) << "quarter " << q;
    }
  });
}

// 10 Hz flutter (two paths 0.5 ms apart, Gaussian Doppler of 10 Hz two-sigma)
// turns each tone's phase at random within a symbol and spreads it over
// +-10 Hz, past the neighbouring tones at speeds 1 and 2 (8 Hz apart). The
// benchmark (5 seeds of 500 characters) before deciding on the spectra:
// 56.4 / 56.4 / 13.5 % at +10 dB at speeds 1 / 2 / 4 (the described
// receiver 42.7 / 53.9 / 15.4 %); after: 18.1 / 17.5 / 2.8 %. The limits leave
// room for these two seeds' fades and say the receiver copies: at speed 4
// under the 10 % the receiver is asked for.
TEST(DeepFlutter, CopiesThroughTenHertzFlutter) {
  struct Case {
    int SpeedItem;
    unsigned Chars;
    double Limit;  // mean character error rate over the seeds
  };
  for (const Case& p : {Case{0, 100, 0.35}, Case{1, 150, 0.35}, Case{2, 200, 0.06}})
    EXPECT_LE(FadingErrors(p.SpeedItem, TestText(p.Chars, 7), 10, 0.5, 10, 2), p.Limit) << "speed item " << p.SpeedItem;
}

// A steady station 30 dB stronger 160 Hz away at speed 4 (its band begins
// two tone steps past the signal's), the signal 3 dB over its 1 % point:
// with the comb pulled toward the neighbour (as its skirt drags the loop),
// the neighbour's tones come within reach of the outer tones' spectra. That
// is not flutter: the symbols stay decided on their matched filters.
TEST(DeepFlutter, ASteadyNeighbourIsNotFlutter) {
  constexpr int Item = 2;
  const deep::FilterBank bank(SpeedProfiles[Item]);
  const std::string text = TestText(120, 21);
  const std::vector<int16_t> tx = RenderText(text, Item);
  int idle = 0;
  while (bank.ToneOf(idle, 0) != 4 || bank.ToneOf(idle, 1) != 4) ++idle;
  for (const int side : {1, -1})
    for (const double pull : {0.0, 10.0, 20.0}) {
      const std::vector<int16_t> other = RenderText(TestText(200, 22), Item, 1000 + side * 160);
      Channel ch;
      ch.SnrDb = -11;
      ch.Neighbour = &other;
      ch.NeighbourDb = 30;
      const std::vector<int16_t> audio = ApplyChannel(tx, ch);
      deep::FrontEnd in(1000, audio.size());
      for (int16_t x : audio) in.Push(x);
      deep::Detector detector(bank);
      detector.Reset();
      const double offset = side * pull;
      const int symbols = static_cast<int>(tx.size() / bank.SymbolLen()) - 2;
      int spread = 0;
      for (int k = 1; k < symbols; ++k) {
        deep::Window w;
        deep::Spectrum s;
        bank.Correlate(in, k * static_cast<double>(bank.SymbolLen()), offset, w, &s);
        if (k == 1) {  // the over's opening idle tone sets the amplitude
          detector.UpdateNoise(w, 1);
          const double e = bank.Energy(idle);
          detector.Lock(std::max((std::norm(bank.Combine(w.Whole, idle)) - detector.N0() * e) / (e * e), 0.0), e);
          continue;
        }
        detector.UpdateNoise(w, 0.05);
        const deep::Decision d = detector.Decide(w, true, s);
        detector.Learn(w, s, d.Pair);
        spread += detector.Spreading();
      }
      EXPECT_EQ(spread, 0) << "neighbour " << side * 160 << " Hz, comb " << offset << " Hz off: symbols spreading of " << symbols;
    }
}
