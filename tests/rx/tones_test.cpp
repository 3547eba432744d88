// SPDX-License-Identifier: GPL-3.0-or-later
// Tone peaks, the one-or-two decision, decoding with the shift convention,
// and the AFC: on ToneMags made to order, and on steady tones.
#include "rx/tones.h"

#include <map>

#include "modem/speed.h"
#include "station/speed.h"
#include "modem/tables.h"
#include "receiver_fixture.h"
#include "rx/squelch.h"
#include "station/station.h"
#include "station/toggles.h"
#include "station/tx_hold.h"

namespace {
// ToneMags with each listed tone (1..9) peaking at `mag`, at its range
// centre unless an offset is given.
struct Peak {
  int tone;
  float mag;
  int offset = 0;
};
void SetPeaks(std::initializer_list<Peak> peaks) {
  float* mags = TheStation().Main.ToneMags;
  std::fill(mags, mags + std::size(TheStation().Main.ToneMags), 0.0f);
  for (const Peak& p : peaks) mags[ToneBinRanges[p.tone - 1].Centre + p.offset] = p.mag;
}
}  // namespace

class Tones : public ReceiverTest {
 protected:
  void SetUp() override {
    Start(1);
    station.Main.AfcOn = false;
  }
  // Decodes symbols given as tone pairs, each as two equal peaks (a single
  // tone when a == b).
  void Decode(std::initializer_list<std::pair<int, int>> symbols) {
    for (auto [a, b] : symbols) {
      if (a == b) SetPeaks({{a, 10}});
      else SetPeaks({{a, 10}, {b, 10}});
      DecodeTones(station.Main, station.Speed());
    }
  }
};

TEST_F(Tones, OneToneOrTwo) {
  struct Case {
    std::vector<Peak> peaks;
    int a, b;
  };
  const Case cases[] = {
      {{{3, 10}, {7, 4.9f}}, 3, 3},         // more than twice the runner-up: alone
      {{{1, 10}, {5, 5}}, 1, 5},            // exactly twice: still a pair
      {{{1, 10.001f}, {5, 5}}, 1, 1},       //
      {{{9, 3}, {2, 2.5f}, {6, 2}}, 2, 9},  // ordered lower first
      {{{6, 7}}, 6, 6},                     // no runner-up at all
  };
  for (const Case& k : cases) {
    std::fill(std::begin(station.Main.ToneMags), std::end(station.Main.ToneMags), 0.0f);
    for (const Peak& p : k.peaks) station.Main.ToneMags[ToneBinRanges[p.tone - 1].Centre] = p.mag;
    DecodeTones(station.Main, station.Speed());
    EXPECT_EQ(station.Main.RxTones[0], k.a) << k.peaks[0].tone;
    EXPECT_EQ(station.Main.RxTones[1], k.b) << k.peaks[0].tone;
  }
}

// Tone 3 alone is pair 24: X in the main alphabet, / in the other; tone 1
// alone Z and E.
TEST_F(Tones, CharactersIntoBothPanes) {
  Decode({{3, 3}, {1, 1}, {4, 5}});
  EXPECT_EQ(form.Memo1.Text(), "XZA");
  EXPECT_EQ(form.Memo2.Text(), "/EO");
}

TEST_F(Tones, ShiftConvention) {
  struct Case {
    std::vector<std::pair<int, int>> symbols;
    bool print;
    const char *main, *alt;
    bool pending;
  };
  const Case cases[] = {
      {{{5, 5}}, true, "", "", false},                 // idle
      {{{4, 6}}, true, "", "", true},                  // shift armed
      {{{4, 6}, {1, 9}}, true, "?", "?", false},       //
      {{{4, 6}, {2, 8}}, true, "@", "@", false},       //
      {{{4, 6}, {3, 7}}, true, "=", "=", false},       //
      {{{4, 6}, {4, 6}, {2, 8}}, true, "@", "@", false},  // a shift after a shift arms it again
      {{{4, 6}, {1, 9}}, false, "?", "?", false},      // written with printing off
      {{{1, 9}}, false, "", "", false},                // nothing else is
      {{{4, 6}, {4, 5}}, true, "A", "O", false},       // any other pair reads as unshifted
      {{{4, 6}, {4, 5}}, false, "", "", false},        //
      {{{4, 6}, {5, 5}}, true, "", "", false},         // an idle symbol consumes the shift
  };
  for (const Case& k : cases) {
    form.Memo1.Clear();
    form.Memo2.Clear();
    station.Main.ShiftPending = false;
    station.Main.PrintOn = k.print;
    for (auto s : k.symbols) Decode({s});
    EXPECT_EQ(form.Memo1.Text(), k.main) << k.symbols.size() << " symbols, last " << k.symbols.back().first;
    EXPECT_EQ(form.Memo2.Text(), k.alt);
    EXPECT_EQ(station.Main.ShiftPending, k.pending);
  }
}

// Within a range the lowest position wins a tie; across tones the lower
// tone does, which decides the AFC measurement.
TEST_F(Tones, PeaksAndTies) {
  const ToneBinRange r = ToneBinRanges[3];  // tone 4
  std::fill(std::begin(station.Main.ToneMags), std::end(station.Main.ToneMags), 0.0f);
  station.Main.ToneMags[r.Low + 1] = 5;
  station.Main.ToneMags[r.High] = 5;
  DecodeTones(station.Main, station.Speed());
  EXPECT_EQ(station.Main.ToneBin[3], static_cast<uint32_t>(r.Low + 1));
  EXPECT_EQ(station.Main.ToneMax[3], 5.0f);
  // An all-zero range keeps its earlier bin.
  SetPeaks({{7, 3}});
  DecodeTones(station.Main, station.Speed());
  EXPECT_EQ(station.Main.ToneMax[3], 0.0f);
  EXPECT_EQ(station.Main.ToneBin[3], static_cast<uint32_t>(r.Low + 1));

  station.Main.AfcCount = 0;
  SetPeaks({{2, 8, -1}, {7, 8, +1}});  // equal: tone 2 is best, below its centre
  DecodeTones(station.Main, station.Speed());
  EXPECT_EQ(station.Main.AfcCount, 1);
  EXPECT_EQ(form.Memo1.Text().back(), ' ');  // (2, 7) is the space
}

TEST_F(Tones, AfcCountsAndSteps) {
  station.Main.AfcOn = true;
  struct Case {
    int startCount, offset;  // the best tone's peak relative to its range centre
    int count;
    unsigned centre;
  };
  const Case cases[] = {
      {0, -1, 1, 1000},  {0, +2, -1, 1000}, {3, 0, 3, 1000},   {4, -1, 5, 1000},
      {5, -1, 0, 999},   {-4, +1, -5, 1000}, {-5, +3, 0, 1001}, {-5, -1, -4, 1000},
  };
  for (const Case& k : cases) {
    SetCentreFrequency(1000);
    station.Main.AfcCount = k.startCount;
    SetPeaks({{5, 10, k.offset}});
    DecodeTones(station.Main, station.Speed());
    EXPECT_EQ(station.Main.AfcCount, k.count) << k.startCount << " " << k.offset;
    EXPECT_EQ(station.Record().CentreFreq, k.centre) << k.startCount << " " << k.offset;
  }
  // The step goes through SetCentreFrequency: the band follows.
  EXPECT_EQ(station.Main.BandLoIndex, 1973u);  // 1000 Hz
  station.Main.AfcCount = 5;
  SetPeaks({{5, 10, -1}});
  DecodeTones(station.Main, station.Speed());
  EXPECT_EQ(station.Main.LowEdgeFreq, 963);
}

// The AFC holds the centre on the waterfall's 802..1112 Hz; with AFC off the
// count runs on and nothing moves.
TEST_F(Tones, AfcLimitsAndOff) {
  station.Main.AfcOn = true;
  for (auto [centre, offset] : {std::pair{802u, -1}, {1112u, +1}}) {
    SetCentreFrequency(centre);
    station.Main.AfcCount = offset < 0 ? 5 : -5;
    SetPeaks({{5, 10, offset}});
    DecodeTones(station.Main, station.Speed());
    EXPECT_EQ(station.Record().CentreFreq, centre);
    EXPECT_EQ(station.Main.AfcCount, 0);
  }
  station.Main.AfcOn = false;
  SetCentreFrequency(1000);
  station.Main.AfcCount = 0;
  for (int i = 0; i < 9; ++i) {
    SetPeaks({{5, 10, -1}});
    DecodeTones(station.Main, station.Speed());
  }
  EXPECT_EQ(station.Main.AfcCount, 9);
  EXPECT_EQ(station.Record().CentreFreq, 1000u);
}

// Digital silence: nothing decoded, no AFC measurement, a pending shift
// stays pending for the next real symbol.
TEST_F(Tones, AllZeroSymbol) {
  Decode({{4, 6}});
  station.Main.AfcCount = 2;
  SetPeaks({});
  DecodeTones(station.Main, station.Speed());
  EXPECT_EQ(station.Main.RxTones[0], 0);
  EXPECT_EQ(station.Main.RxTones[1], 0);
  EXPECT_EQ(station.Main.AfcCount, 2);
  EXPECT_TRUE(station.Main.ShiftPending);
  EXPECT_EQ(form.Memo1.Text(), "");
  Decode({{2, 8}});
  EXPECT_EQ(form.Memo1.Text(), "@");
}

// A steady tone at exactly the 1000 Hz centre peaks at position 38, one
// above tone 5's centre 37, at every speed; AFC raises the centre to
// 1001 Hz after six symbols, where the peak sits at 37 and it stays.
TEST_F(Tones, SteadyToneAtTheCentrePullsTheAfcUpOneHertz) {
  for (int item : {0, 1, 2}) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    StartReceiving(item);
    Play(Sine(1000, 10000, 40 * 8192));
    FeedRuns(3);
    form.Memo1.Clear();  // the start-up transient of the half-empty first History
    EXPECT_EQ(station.Main.ToneBin[4], 38u) << item;
    EXPECT_EQ(station.Main.RxTones[0], 5);
    EXPECT_EQ(station.Main.RxTones[1], 5);
    FeedRuns(5);
    EXPECT_EQ(station.Record().CentreFreq, 1001u) << item;
    FeedRuns(20);
    EXPECT_EQ(station.Record().CentreFreq, 1001u) << item;
    EXPECT_EQ(station.Main.ToneBin[4], 37u) << item;
    EXPECT_EQ(form.Memo1.Text(), "") << item;  // idle: nothing printed
    StopCapture();
  }
}

// The tone display: a bar per ToneMags position hanging from the top,
// trunc(mag x ToneScale) pixels long; the frame turns green from the
// second run on.
TEST_F(Tones, ToneDisplayBars) {
  station.ResetRecord();
  ResetReceiver(station.Main);
  StartReceiving(1);
  Play(Sine(1016, 12000, 8 * 8192));  // tone 7
  FeedRuns(1);
  EXPECT_EQ(form.Image3.Pixel(79, 30), clBlack);
  FeedRuns(2);
  EXPECT_EQ(form.Image3.Pixel(79, 30), clGreen);
  int tallest = 0;
  for (int m = 1; m < 74; ++m) {
    const int len = std::min(64, static_cast<int>(static_cast<double>(station.Main.ToneMags[m]) * station.Speed().Profile.ToneScale));
    int drawn = 0;
    while (drawn < 64 && form.Image3.Pixel(m, drawn) == clGreen) ++drawn;
    // Row 0 is the green frame under a bar of 0; a bar of 63 meets the bottom frame.
    EXPECT_EQ(drawn, len == 0 ? 1 : len >= 63 ? 64 : len) << m;
    tallest = std::max(tallest, drawn);
  }
  EXPECT_GT(tallest, 10);
}

// With the squelch on the AFC counts only the symbols it lets through: noise
// (here: symbols too weak to open it) leaves the centre where it was.
TEST_F(Tones, AfcCountsOnlyWhatTheSquelchLetsThrough) {
  station.Main.AfcOn = true;
  station.Main.Runs = 100;  // past the squelch's first runs
  SetCentreFrequency(1000);
  SetSquelch(station.Main, true, SquelchDefaultLevel);
  station.Main.AfcCount = 0;
  for (int i = 0; i < 20; ++i) {
    SetPeaks({{5, 10, -1}, {3, 9}, {7, 9}});  // 0.9 dB of margin: closed
    DecodeTones(station.Main, station.Speed());
  }
  EXPECT_EQ(station.Main.AfcCount, 0);
  EXPECT_EQ(station.Record().CentreFreq, 1000u);
  for (int i = 0; i < 8; ++i) {
    SetPeaks({{5, 10, -1}, {3, 1}});  // 20 dB: the first opens, the next six step the centre
    DecodeTones(station.Main, station.Speed());
  }
  EXPECT_EQ(station.Record().CentreFreq, 999u);
  SetSquelch(station.Main, false, SquelchDefaultLevel);
}

// Transmit frequency hold: the AFC moves the receiver's band, the
// transmitter's centre stays; a click on the waterfall moves both.
TEST_F(Tones, AfcMovesOnlyTheReceiverWhileTheTransmitFrequencyIsHeld) {
  station.Main.AfcOn = true;
  SetCentreFrequency(1000);
  for (bool hold : {true, false}) {
    SCOPED_TRACE(hold);
    SetTxHold(hold);
    SetCentreFrequency(1000);
    station.Main.AfcCount = 5;
    SetPeaks({{5, 10, -1}});
    DecodeTones(station.Main, station.Speed());
    EXPECT_EQ(station.Main.CentreFreq, 999u);
    EXPECT_EQ(station.Main.LowEdgeFreq, 963);
    EXPECT_EQ(station.Record().CentreFreq, hold ? 1000u : 999u);
  }
  SetTxHold(true);
  Image1MouseUp(160);
  EXPECT_EQ(station.Record().CentreFreq, station.Main.CentreFreq);
  SetTxHold(false);
}
