// SPDX-License-Identifier: GPL-3.0-or-later
// The squelch: its margin, how it opens, holds and closes, and what it lets
// through on recordings of noise, dithered silence and signals in noise.
#include "rx/squelch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modem/modem_state.h"
#include "recordings.h"
#include "cli/run_cli.h"
#include "rx/receive_sink.h"
#include "rx/receiver.h"

namespace {
using namespace recordings;

// A receiver that has just decided tones a <= b over these peaks.
void SetDecision(Receiver& r, const std::vector<float>& peaks, int a, int b) {
  std::copy(peaks.begin(), peaks.end(), r.ToneMax);
  r.RxTones[0] = a;
  r.RxTones[1] = b;
}

TEST(SquelchMargin, WeakestDecidedOverStrongestOther) {
  struct Case {
    std::vector<float> peaks;
    int a, b;
    double db;
  };
  const Case cases[] = {
      {{1, 10, 1, 1, 1, 1, 20, 2, 1}, 2, 7, 20 * std::log10(10.0 / 2)},  // a pair: its weaker tone counts
      {{1, 1, 1, 1, 100, 1, 10, 1, 1}, 5, 5, 20},                      // one tone
      {{3, 3, 3, 3, 3, 3, 3, 3, 3}, 1, 9, 0},                          // noise-like: no margin
      {{0, 0, 0, 7, 0, 0, 0, 0, 0}, 4, 4, SquelchMaxLevel},            // nothing else in the band
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},                          // digital silence: nothing decided
  };
  for (const Case& c : cases) {
    Receiver r{};
    SetDecision(r, c.peaks, c.a, c.b);
    EXPECT_NEAR(DecisionMargin(r), c.db, 1e-4) << c.a << " " << c.b;
  }
}

struct ClosedCount : ReceiveSink {
  void MainPaneCharacter(char) override {}
  void SquelchClosed() override { ++closed; }
  int closed = 0;
};

TEST(SquelchGate, OpensOnTwoConfidentSymbolsHoldsAndCloses) {
  ClosedCount sink;
  Receiver r{};
  r.Runs = 2;  // past the first two runs
  r.Sink = &sink;
  SetSquelch(r, true, SquelchDefaultLevel);
  // Margins in dB of successive one-tone symbols, whether each passes, and
  // whether the squelch is open after it: one confident symbol is not
  // enough, a second opens; a fifth of the level passes; one weaker symbol
  // is held back without closing, a second in a row closes.
  struct Step {
    double db;
    bool passes, open;
  };
  const double level = SquelchDefaultLevel, hold = level / 5;
  const Step steps[] = {{level + 10, false, false}, {level - 1, false, false}, {level, false, false},
                        {level, true, true},         {hold, true, true},         {hold - 0.1, false, true},
                        {hold, true, true},          {hold - 0.1, false, true},  {hold - 0.1, false, false},
                        {hold, false, false},        {level + 3, false, false},  {level + 3, true, true}};
  int n = 0;
  for (const Step& s : steps) {
    SetDecision(r, {1, 1, 1, 1, static_cast<float>(std::pow(10, s.db / 20)), 1, 1, 1, 1}, 5, 5);
    EXPECT_EQ(SquelchPasses(r), s.passes) << "step " << n;
    EXPECT_EQ(r.Squelch.Open, s.open) << "step " << n++;
  }
  EXPECT_EQ(sink.closed, 1);
  SetDecision(r, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0);
  EXPECT_FALSE(SquelchPasses(r));  // digital silence: held back, then closed
  EXPECT_FALSE(SquelchPasses(r));
  EXPECT_EQ(sink.closed, 2);

  // The first two runs never open it, however clean.
  SetDecision(r, {1, 1, 1, 1, 1000, 1, 1, 1, 1}, 5, 5);
  r.Runs = 0;
  EXPECT_FALSE(SquelchPasses(r));
  r.Runs = 1;
  EXPECT_FALSE(SquelchPasses(r));
  r.Runs = 2;
  EXPECT_FALSE(SquelchPasses(r));  // the first confident one
  EXPECT_TRUE(SquelchPasses(r));

  // A second receiver's squelch is its own.
  Receiver other{};
  other.Runs = 2;
  SetSquelch(other, true, SquelchDefaultLevel);
  SetDecision(other, {1, 1, 1, 1, 1000, 1, 1, 1, 1}, 5, 5);
  EXPECT_FALSE(SquelchPasses(other));
  EXPECT_TRUE(r.Squelch.Open);

  // Switched off, it is closed and passes everything, even silence.
  SetSquelch(r, false, SquelchDefaultLevel);
  EXPECT_FALSE(r.Squelch.Open);
  SetDecision(r, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0);
  EXPECT_TRUE(SquelchPasses(r));
  EXPECT_EQ(sink.closed, 2);
}

// An over's end: after a strong over the noise's first symbols keep a few dB
// of margin, above a fifth of the level but far below what the over kept;
// near the threshold the fifth of the level still holds the over.
TEST(SquelchGate, ClosesWhereAStrongOverEnds) {
  struct Step {
    int a, b;  // the decided tones; 5 5 is the idle symbol
    double db;
    bool passes, open;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a strong over, then noise: the first noise symbol is held back, the second closes",
       {{5, 5, 25, false, false}, {5, 5, 25, true, true}, {2, 7, 20, true, true}, {1, 4, 18, true, true},
        {2, 6, 6, false, true}, {3, 8, 4, false, false}}},
      {"one weak symbol inside a strong over is held back; the over goes on",
       {{5, 5, 25, false, false}, {5, 5, 25, true, true}, {2, 7, 20, true, true}, {2, 6, 6, false, true},
        {1, 4, 18, true, true}, {3, 8, 12, true, true}}},
      {"after the idle tail a weak symbol closes at once",
       {{5, 5, 25, false, false}, {5, 5, 25, true, true}, {2, 7, 20, true, true}, {5, 5, 25, true, true},
        {2, 6, 3, false, false}, {2, 6, 20, false, false}}},
      {"a weak over holds on a fifth of the level, as before",
       {{2, 7, 6, false, false}, {1, 4, 5, true, true}, {2, 6, 1.5, true, true}, {3, 8, 1, true, true},
        {2, 6, 0.5, false, true}, {3, 8, 1.2, true, true}}},
      {"a lone tone's higher margin leaves the pairs' mean alone",
       {{5, 5, 25, false, false}, {5, 5, 25, true, true}, {2, 7, 8, true, true}, {5, 5, 30, true, true},
        {3, 3, 30, true, true}, {1, 4, 1.5, true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClosedCount sink;
    Receiver r{};
    r.Runs = 2;  // past the first two runs
    r.Sink = &sink;
    SetSquelch(r, true, SquelchDefaultLevel);
    int n = 0;
    for (const Step& s : c.steps) {
      // The decided tones at `db` over the others; a pair's tones alike.
      std::vector<float> peaks(9, 1);
      peaks[s.a - 1] = peaks[s.b - 1] = static_cast<float>(std::pow(10, s.db / 20));
      SetDecision(r, peaks, s.a, s.b);
      EXPECT_EQ(SquelchPasses(r), s.passes) << "step " << n;
      EXPECT_EQ(r.Squelch.Open, s.open) << "step " << n++;
    }
  }
}

class SquelchRecordings : public ::testing::Test {
 protected:
  SquelchRecordings() : dir(MakeTempDir()) {}
  ~SquelchRecordings() override { std::system(("rm -rf " + ShellQuote(dir)).c_str()); }
  std::string Decode(const std::vector<int16_t>& audio, const std::string& speed, const std::string& squelch) {
    const std::string path = dir + "/in.wav";
    EXPECT_TRUE(WriteWav(path, audio));
    const CliResult r = RunCli({"decode", "--speed", speed, "--squelch", squelch, path}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out.substr(0, r.Out.size() - 1);  // the final newline
  }
  std::vector<int16_t> Encode(const std::string& speed, const std::string& text) {
    const CliResult r = RunCli({"encode", "--speed", speed, "--text", text, "-o", dir + "/clean.wav"}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return ReadWav(dir + "/clean.wav");
  }
  std::string dir;
};

// A minute at the fastest speed, where noise prints most: the squelch keeps
// the pane empty at its default level.
TEST_F(SquelchRecordings, NoiseAndDitheredSilencePrintNothing) {
  for (const auto& [name, audio] : {std::pair{"noise", Noise(60, 1)}, std::pair{"dither", DitheredSilence(60, 2)}}) {
    EXPECT_GT(Decode(audio, "4", "off").size(), 100u) << name;  // without it, a character a symbol or so
    EXPECT_EQ(Decode(audio, "4", "on"), "") << name;
  }
}

// A clean start: the receiver's first runs, over a history that is still
// silence, print a stray character without the squelch and none with it.
// In noise at the hardest SNR of each speed the squelch costs no text.
TEST_F(SquelchRecordings, SignalsPassWithoutTheStrayFirstCharacter) {
  const std::string text = TestText(120);
  struct Case {
    const char* speed;
    double snr;
  };
  for (const Case& c : {Case{"1", -10}, Case{"2", -8}, Case{"4", -5}}) {
    SCOPED_TRACE(std::string("speed ") + c.speed);
    const std::vector<int16_t> clean = Encode(c.speed, text);
    const std::string off = Decode(clean, c.speed, "off");
    EXPECT_EQ(off.size(), text.size() + 1) << off;
    EXPECT_EQ(off.substr(1), text);
    EXPECT_EQ(Decode(clean, c.speed, "on"), text);
    const std::vector<int16_t> noisy = AddNoise(clean, c.snr, 7);
    const double cerOff = CharacterErrorRate(text, Decode(noisy, c.speed, "off"));
    const std::string on = Decode(noisy, c.speed, "on");
    EXPECT_LE(CharacterErrorRate(text, on), cerOff + 0.01) << on;
    EXPECT_EQ(on.substr(0, 5), text.substr(0, 5)) << on;
  }
}

// Strong overs between stretches of noise end where they were sent: no
// character of the noise after them reaches the pane, at every speed.
TEST_F(SquelchRecordings, StrongOversEndWithoutJunk) {
  const std::string over = "DL1XYZ DE G4ABC UR RST 599 NAME HANS HW CPY KN";
  for (const char* speed : {"1", "2", "4"}) {
    const std::vector<int16_t> clean = Encode(speed, over);
    for (double snr : {0.0, 10.0, 20.0, 30.0}) {
      for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(std::string("speed ") + speed + ", " + std::to_string(snr) + " dB, seed " + std::to_string(seed));
        EXPECT_EQ(Decode(OverInNoise(clean, snr, 2, 3, seed + 10 * static_cast<unsigned>(snr)), speed, "on"), over);
      }
    }
  }
}
}  // namespace
