// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli encode end to end: the WAV it writes, buffer by buffer, read back
// with a tone meter; and its errors.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "modem/tables.h"
#include "tone_meter.h"

namespace {
struct Wav {
  SF_INFO Info{};
  std::vector<int16_t> Samples;
};

Wav ReadWav(const std::string& path) {
  Wav w;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.Info);
  if (!f) return w;
  w.Samples.resize(static_cast<size_t>(w.Info.frames));
  sf_read_short(f, w.Samples.data(), w.Info.frames);
  sf_close(f);
  return w;
}

// What each one-symbol buffer carries: "." for silence, "-" for the idle
// symbol, "^" for the shift, the MainAlphabet character otherwise, "?" for
// anything that is not one clean symbol. A tone counts when it reaches half
// of the 15000 that each tone of a pair carries.
std::string Symbols(const std::vector<int16_t>& x, unsigned n, unsigned centre, double spacing) {
  std::string out;
  std::vector<float> flat(n, 1.0f);
  for (size_t k = 0; (k + 1) * n <= x.size(); ++k) {
    std::vector<int> tones;
    double total = 0;
    for (int t = 1; t <= 9; ++t) {
      const double a = ToneAmplitude(&x[k * n], n, centre + spacing * (t - 5), flat.data());
      total += a;
      if (a > 3000) tones.push_back(t);  // the envelope halves the mean amplitude
    }
    if (total < 50) {
      out += '.';
      continue;
    }
    if (tones.size() == 1) tones.push_back(tones[0]);
    char c = '?';
    for (int p = 0; tones.size() == 2 && p < PairCount; ++p)
      if (PairTable[p].First == tones[0] && PairTable[p].Second == tones[1])
        c = p == IdleSymbol ? '-' : p == ShiftSymbol ? '^' : MainAlphabet[p];
    out += c;
  }
  return out;
}

class Encode : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { std::system(("rm -rf " + ShellQuote(dir)).c_str()); }
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0;
  }
  std::string dir;
};
}  // namespace

TEST_F(Encode, BufferSequences) {
  struct Case {
    std::vector<std::string> args;
    unsigned symbolLen, centre;
    double spacing;
    std::string expected;
  };
  // Two primed buffers, then one per refill; a character waiting at Tx ON is
  // taken at the first refill (itself idle) and sent in the fourth buffer;
  // the file ends after the tail of idle buffers with nothing left to send.
  const Case cases[] = {
      {{"--text", ""}, 4096, 1000, 8, "----"},
      {{"--text", "", "--ptt-delay"}, 4096, 1000, 8, ".----"},
      {{"--text", "", "--tail", "1"}, 4096, 1000, 8, "--"},  // never less than the two primed buffers
      {{"--text", "a?b", "--speed", "4"}, 2048, 1000, 16, "---A^TB----"},
      {{"--text", "E", "--speed", "1", "--centre", "850", "--ptt-delay", "--tail", "2"}, 8192, 850, 8, ".--E--"},
      {{"--text", "K#\nK"}, 4096, 1000, 8, "---K--K----"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encode", "-o", dir + "/out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli(args, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Wav w = ReadWav(dir + "/out.wav");
    EXPECT_EQ(w.Info.samplerate, 8000);
    EXPECT_EQ(w.Info.channels, 1);
    EXPECT_EQ(w.Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(w.Samples.size() % c.symbolLen, 0u);
    EXPECT_EQ(Symbols(w.Samples, c.symbolLen, c.centre, c.spacing), c.expected) << c.args[1];
  }
}

// With --cwid the identification plays first (queued symbols wait), then the
// text: at speed 4 "DE E" is 14424 samples, so CwIdBlocks is 8 and the
// identification takes floor(8 x 4 / 4) + 1 = 9 buffers of 2048.
TEST_F(Encode, IdentificationBeforeTheText) {
  const CliResult r = RunCli({"encode", "--speed", "4", "--cwid", "E", "--text", "T", "-o", dir + "/id.wav"}, dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const Wav w = ReadWav(dir + "/id.wav");
  const std::string s = Symbols(w.Samples, 2048, 1000, 16);
  ASSERT_EQ(s.size(), 2 + 9 + 1 + 4u) << s;
  EXPECT_EQ(s.substr(0, 2), "--");
  EXPECT_EQ(s.substr(11), "T----");
  // The Morse is a tone at the centre: its first dash starts the third
  // buffer; between the ramps it is at full scale.
  std::vector<float> flat(1400, 1.0f);
  EXPECT_NEAR(ToneAmplitude(&w.Samples[2 * 2048 + 100], 1400, 1000, flat.data()), 30000, 300);
}

// --level scales every sample (text, idle, identification) by 10^(DB/20),
// truncated toward zero; 0 dB is the file without the option, byte for byte.
TEST_F(Encode, LevelScalesTheSignal) {
  const std::vector<std::string> base = {"encode", "--speed", "4", "--cwid", "G4ABC", "--text", "CQ DE G4ABC"};
  auto encode = [&](const std::vector<std::string>& extra, const std::string& name) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", dir + "/" + name});
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return ReadWav(dir + "/" + name).Samples;
  };
  const std::vector<int16_t> full = encode({}, "full.wav");
  ASSERT_FALSE(full.empty());
  encode({"--level", "0"}, "zero.wav");
  EXPECT_EQ(ReadWhole(dir + "/zero.wav"), ReadWhole(dir + "/full.wav"));
  auto rms = [](const std::vector<int16_t>& x) {
    double sum = 0;
    for (int16_t v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
  };
  for (int db : {-1, -6, -20, -30}) {
    SCOPED_TRACE(db);
    const std::vector<int16_t> low = encode({"--level", std::to_string(db)}, "low.wav");
    ASSERT_EQ(low.size(), full.size());
    const double gain = std::pow(10.0, db / 20.0);
    EXPECT_NEAR(20 * std::log10(rms(low) / rms(full)), db, 0.01);
    for (size_t i = 0; i < full.size(); i += 97) ASSERT_EQ(low[i], static_cast<int16_t>(full[i] * gain)) << i;
  }
}

TEST_F(Encode, TextFileIsTypedIn) {
  std::ofstream(dir + "/msg.txt") << "cq";
  const CliResult r = RunCli({"encode", "--speed", "4", "--text-file", dir + "/msg.txt", "-o", dir + "/f.wav"}, dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Symbols(ReadWav(dir + "/f.wav").Samples, 2048, 1000, 16), "---CQ----");
}

TEST_F(Encode, BadInputIsOneLineAndExitStatus2) {
  std::ofstream(dir + "/old.wav") << "keep";
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", "--text", "A"},
      {"--speed", "3", "--text", "A"},
      {"--speed", "x", "--text", "A"},
      {"--centre", "801", "--text", "A"},
      {"--centre", "1113", "--text", "A"},
      {"--tail", "0", "--text", "A"},
      {"--level", "1", "--text", "A"},
      {"--level", "-31", "--text", "A"},
      {"--level", "-6.5", "--text", "A"},
      {"--cwid", "ABCDEFGHIJKLMNO", "--text", "A"},
      {"--text"},
      {},
      {"--text", "A", "--text-file", "x"},
      {"--text-file", "/nonexistent/file.txt"},
      {"--text-file", "/"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"encode", "-o", dir + "/old.wav"};
    args.insert(args.end(), c.begin(), c.end());
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.Status, 2) << testing::PrintToString(c);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(ReadWhole(dir + "/old.wav"), "keep");
  }
  const CliResult r = RunCli({"encode", "--text", "A"}, dir);
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("-o"), std::string::npos);
}

TEST_F(Encode, UnwritableOutputLeavesNothing) {
  const CliResult r = RunCli({"encode", "--text", "A", "-o", dir + "/missing/out.wav"}, dir);
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("cannot write"), std::string::npos);
  EXPECT_FALSE(Exists("missing"));
}

TEST_F(Encode, NoCallIsRefusedAndLeavesNoFile) {
  const CliResult r = RunCli({"encode", "--cwid", "NOCALL", "--text", "A", "-o", dir + "/n.wav"}, dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("No Callsign !"), std::string::npos);
  EXPECT_EQ(RunCli({"encode", "--text", "", "-o", dir + "/x.wav"}, dir).Status, 0);
  // Only the successful run's file: no leftovers under any name.
  EXPECT_FALSE(Exists("n.wav"));
  EXPECT_EQ(std::system(("test $(ls -A " + ShellQuote(dir) + " | wc -l) -eq 1").c_str()), 0);
}
