// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli decode --band: a line an over, in the order the overs began, on
// a recording of three signals at once; the search narrowed; bad options.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/run_cli.h"
#include "recordings.h"
#include "support/band_mix.h"
#include "support/deep_channel.h"

namespace {
struct Line {
  double Start, Centre;
  int Speed;
  double Snr;
  std::string Text;
};

// Every line of `out` in the band format; a line that is not fails the test.
std::vector<Line> ParseLines(const std::string& out) {
  static const std::regex format(R"((\d+\.\d)\t(\d+\.\d)\t([124])\t(-?\d+\.\d)\t(.*))");
  std::vector<Line> lines;
  std::istringstream in(out);
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(s, m, format)) << s;
    if (m.empty()) continue;
    lines.push_back({std::stod(m[1]), std::stod(m[2]), std::stoi(m[3]), std::stod(m[4]), m[5]});
  }
  return lines;
}

class BandDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_TRUE(recordings::WriteWav(dir + "/band.wav", MixBand(Sent, 40, 21)));
  }
  void TearDown() override { std::system(("rm -rf " + ShellQuote(dir)).c_str()); }
  CliResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), "decode");
    return RunCli(args, dir);
  }
  // Sent in another order than they start; 10 dB over the 1 % points and more.
  const std::vector<BandSignal> Sent = {
      {"CQ CQ DE G4ABC G4ABC K", 2, 2210, -4, 6},
      {"QRZ? DE M0XYZ K", 0, 640, -10, 1},
      {"TEST DE F5AAA F5AAA K", 1, 1505, -7, 3.5},
  };
  std::string dir;
};
}  // namespace

TEST_F(BandDecode, ALineAnOverInTheOrderTheyBegan) {
  const CliResult r = Run({"--band", dir + "/band.wav"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<Line> lines = ParseLines(r.Out);
  ASSERT_EQ(lines.size(), 3u) << r.Out;
  const BandSignal* order[] = {&Sent[1], &Sent[2], &Sent[0]};
  for (size_t i = 0; i < 3; ++i) {
    const BandSignal& s = *order[i];
    EXPECT_NEAR(lines[i].Start, s.Start, 1.5);
    EXPECT_NEAR(lines[i].Centre, s.Centre, 1.5);
    EXPECT_EQ(lines[i].Speed, s.SpeedItem == 2 ? 4 : s.SpeedItem + 1);
    EXPECT_NEAR(lines[i].Snr, s.SnrDb, 3);  // the deep receiver's estimate
    EXPECT_EQ(lines[i].Text, s.Text);
  }
}

TEST_F(BandDecode, NarrowedSearch) {
  const CliResult r = Run({"--band", "--band-low", "1000", "--band-high", "2000", dir + "/band.wav"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<Line> lines = ParseLines(r.Out);
  ASSERT_EQ(lines.size(), 1u) << r.Out;
  EXPECT_EQ(lines[0].Text, Sent[2].Text);
}

TEST_F(BandDecode, BadOptionsAreOneLineAndExitStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--band", "--band-low", "200", dir + "/band.wav"},
      {"--band", "--band-high", "2800", dir + "/band.wav"},
      {"--band", "--band-low", "1500", "--band-high", "1000", dir + "/band.wav"},
      {"--band-low", "1000", dir + "/band.wav"},
      {"--band", "--waterfall", dir + "/w.png", dir + "/band.wav"},
      {"--band", "--receiver", "deep", dir + "/band.wav"},
  };
  for (const auto& args : cases) {
    const CliResult r = Run(args);
    EXPECT_EQ(r.Status, 2) << args[1];
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}
