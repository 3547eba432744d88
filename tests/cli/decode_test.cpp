// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli decode and selftest end to end: loopback from kemro-cli encode
// through a channel (noise, frequency offset, other rates and formats) at
// every speed; the trace, the waterfall image and the errors.
#include <gtest/gtest.h>
#include <png.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "modem/tables.h"
#include "rx/deep_receiver.h"

namespace {
const char* const Message = "CQ CQ DE QQ0QQ K? @= 73, THE QUICK BROWN FOX 0123456789 /.'()";

std::vector<int16_t> ReadSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int16_t> s(f ? static_cast<size_t>(info.frames) : 0);
  if (f) {
    sf_read_short(f, s.data(), info.frames);
    sf_close(f);
  }
  return s;
}

// Interleaved float frames at any rate and channel count.
void WriteFloat(const std::string& path, const std::vector<float>& frames, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path;
  sf_writef_float(f, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
  sf_close(f);
}

void WritePcm16(const std::string& path, const std::vector<int16_t>& s) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path;
  sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
}

// The text the alternative alphabet gives for the symbols of `text`.
std::string AltReading(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '?' || c == '@' || c == '=') {
      out += c;
      continue;
    }
    for (int p = 0; p < PairCount; ++p)
      if (MainAlphabet[p] == c) {
        out += AltAlphabet[p];
        break;
      }
  }
  return out;
}

struct TraceLine {
  unsigned Run, Sync, Centre;
  int A, B, Afc, Main, Alt;
};

// Every line of standard error as a trace line; false if one is not.
bool ParseTrace(const std::string& err, std::vector<TraceLine>& lines) {
  static const std::regex line(
      R"(run (\d+) sync (\d+) centre (\d+) tones (\d) (\d) afc (-?\d+) main (-1|\d+) alt (-1|\d+))");
  std::istringstream in(err);
  std::string s;
  while (std::getline(in, s)) {
    std::smatch m;
    if (!std::regex_match(s, m, line)) return false;
    lines.push_back({static_cast<unsigned>(std::stoul(m[1])), static_cast<unsigned>(std::stoul(m[2])),
                     static_cast<unsigned>(std::stoul(m[3])), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                     std::stoi(m[7]), std::stoi(m[8])});
  }
  return true;
}

class Decode : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { std::system(("rm -rf " + ShellQuote(dir)).c_str()); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Renders `text` with the transmitter at a speed and centre into name.
  void Encode(const std::string& name, int speed, unsigned centre = 1000, const std::string& text = Message) {
    const CliResult r = RunCli({"encode", "--speed", std::to_string(speed), "--centre", std::to_string(centre),
                                "--text", text, "-o", Path(name)},
                               dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
  }
  CliResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "decode");
    return RunCli(args, dir, input);
  }
  std::string dir;
};

// The decoded text is the message, preceded by at most one character: the
// very first run sees a History whose older half is still empty, and the
// edge of that silence rings at the band edges, where tones 1 and 9 sit.
// The transmitter's leading and trailing idle symbols print nothing.
void ExpectMessage(const std::string& out, const std::string& text, const std::string& what) {
  ASSERT_FALSE(out.empty()) << what;
  EXPECT_EQ(out.back(), '\n') << what;
  const std::string got = out.substr(0, out.size() - 1);
  ASSERT_GE(got.size(), text.size()) << what << ": '" << got << "'";
  EXPECT_EQ(got.substr(got.size() - text.size()), text) << what;
  EXPECT_LE(got.size(), text.size() + 1) << what << ": '" << got << "'";
}
}  // namespace

// Clean, noisy and off-frequency loopback at every speed; every symbol must
// decode. Noisy: the signal at a quarter (two tones of 3750 peak) in white
// Gaussian noise of sigma 6000, about -9 dB over the 4 kHz the receiver
// analyses, with no sample clipped; errors begin only at about sigma 12000,
// at speed 4 first (its symbols are the shortest). Off frequency: 2 or 3 Hz
// keep every tone's peak inside its search range (1 Hz is about one of the
// 8.2 positions per tone step at speeds 1 and 2, half of one at speed 4)
// while the AFC pulls the centre over.
TEST_F(Decode, LoopbackAtEverySpeed) {
  struct Case {
    int speed;
    double gain, sigma;
    unsigned txCentre;
  };
  const Case cases[] = {{1, 1, 0, 1000},    {2, 1, 0, 1000},    {4, 1, 0, 1000},
                        {1, 0.25, 6000, 1000}, {2, 0.25, 6000, 1000}, {4, 0.25, 6000, 1000},
                        {1, 1, 0, 1002},    {2, 1, 0, 998},     {4, 0.25, 3000, 1003}};
  std::mt19937 rng(2024);
  for (const Case& k : cases) {
    const std::string what = "speed " + std::to_string(k.speed) + " sigma " + std::to_string(k.sigma) + " at " +
                             std::to_string(k.txCentre);
    Encode("tx.wav", k.speed, k.txCentre);
    auto s = ReadSamples(Path("tx.wav"));
    std::normal_distribution<double> noise(0, k.sigma > 0 ? k.sigma : 1);
    if (k.sigma > 0)
      for (int16_t& v : s) v = static_cast<int16_t>(std::clamp(k.gain * v + noise(rng), -32768.0, 32767.0));
    WritePcm16(Path("rx.wav"), s);
    const CliResult r = Run({"--speed", std::to_string(k.speed), Path("rx.wav")});
    ASSERT_EQ(r.Status, 0) << what << ": " << r.Err;
    ExpectMessage(r.Out, Message, what);
  }
}

// One line per run in the fixed form, runs counted from 1, one per symbol's
// worth of whole blocks; the bytes in "main" are standard output.
TEST_F(Decode, TraceLines) {
  for (int speed : {1, 2, 4}) {
    Encode("tx.wav", speed);
    const size_t samples = ReadSamples(Path("tx.wav")).size();
    const CliResult r = Run({"--speed", std::to_string(speed), "--trace", Path("tx.wav")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<TraceLine> lines;
    ASSERT_TRUE(ParseTrace(r.Err, lines)) << r.Err;
    ASSERT_EQ(lines.size(), samples / 2048 / (4 / speed)) << speed;
    std::string main, alt;
    for (size_t i = 0; i < lines.size(); ++i) {
      const TraceLine& t = lines[i];
      EXPECT_EQ(t.Run, i + 1);
      EXPECT_LT(t.Sync, 2048u * 2 / speed);  // always within the first symbol of History
      EXPECT_EQ(t.Sync % (8192 / speed / 128), 0u);
      EXPECT_LE(t.A, t.B);
      EXPECT_GE(t.A, 1);
      EXPECT_LE(t.B, 9);
      EXPECT_LE(std::abs(t.Afc), 5);
      if (t.Main >= 0) main += static_cast<char>(t.Main);
      if (t.Alt >= 0) alt += static_cast<char>(t.Alt);
      EXPECT_EQ(t.Main < 0, t.Alt < 0);
    }
    EXPECT_EQ(main + "\n", r.Out);
    EXPECT_EQ(alt.substr(alt.size() - std::string(Message).size()), AltReading(Message));
    EXPECT_EQ(lines[0].Centre, 1000u);
    EXPECT_EQ(lines[0].Sync, 2048u / speed);
  }
}

// --receiver deep: the deep receiver's text. The signal at a fifth (two
// tones of 3000 peak) in noise of sigma 6000: about -4 dB in 2500 Hz, 10 dB
// above the deep receiver's 1 % point at speed 4 (-14 dB in the benchmark;
// 3 and 6 dB more at speeds 2 and 1), so that every character, the first
// ones decided from the acquisition's symbols too, is right. Its trace: one
// line a decided symbol, numbered from 0, a symbol apart, and the open
// symbols spell what it printed.
TEST_F(Decode, DeepReceiverTextAndTrace) {
  static const std::regex line(
      R"(symbol (\d+) start (-?[\d.]+) offset ([-+][\d.]+) tones (\d) (\d) margin ([\d.]+) likelihood (-?[\d.]+) open ([01]))");
  std::mt19937 rng(77);
  for (int speed : {1, 2, 4}) {
    const std::string what = "speed " + std::to_string(speed);
    Encode("tx.wav", speed);
    auto s = ReadSamples(Path("tx.wav"));
    std::normal_distribution<double> noise(0, 6000);
    for (int16_t& v : s) v = static_cast<int16_t>(std::clamp(0.2 * v + noise(rng), -32768.0, 32767.0));
    WritePcm16(Path("rx.wav"), s);
    const std::string sp = std::to_string(speed);
    const CliResult deep = Run({"--speed", sp, "--receiver", "deep", "--trace", Path("rx.wav")});
    ASSERT_EQ(deep.Status, 0) << what << ": " << deep.Err;
    EXPECT_EQ(deep.Out, std::string(Message) + "\n") << what;
    const CliResult alt = Run({"--speed", sp, "--receiver", "deep", "--alt", Path("rx.wav")});
    EXPECT_EQ(alt.Out, AltReading(Message) + "\n") << what;
    EXPECT_EQ(alt.Err, "") << what;

    std::istringstream in(deep.Err);
    std::string text, l;
    PairText spell;
    long number = -1;
    double start = 0;
    while (std::getline(in, l)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, line)) << l;
      EXPECT_EQ(std::stol(m[1]), number + 1) << l;
      if (number >= 0) {
        EXPECT_NEAR(std::stod(m[2]) - start, 8192 / speed, 8192 / speed / 32) << l;
      }
      number = std::stol(m[1]);
      start = std::stod(m[2]);
      EXPECT_LT(std::abs(std::stod(m[3])), 2) << l;
      int pair = 0;
      while (PairTable[pair].First != std::stoi(m[4]) || PairTable[pair].Second != std::stoi(m[5])) ++pair;
      char main, other;
      if (m[8] == "1" && spell.Next(pair, main, other)) text += main;
    }
    EXPECT_GT(number, static_cast<long>(std::string(Message).size())) << what;
    EXPECT_EQ(text + "\n", deep.Out) << what;
  }
}

TEST_F(Decode, SwitchesAndCentre) {
  Encode("tx.wav", 2, 1003);
  struct Case {
    std::vector<std::string> options;
    bool centreFixed, syncFixed;
    unsigned firstCentre;
  };
  const Case cases[] = {
      {{}, false, false, 1000},
      {{"--afc", "off"}, true, false, 1000},
      {{"--autosync", "off"}, false, true, 1000},
      {{"--centre", "1003", "--afc", "off", "--autosync", "on"}, true, false, 1003},
  };
  for (const Case& k : cases) {
    auto args = k.options;
    args.insert(args.end(), {"--trace", Path("tx.wav")});
    const CliResult r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<TraceLine> lines;
    ASSERT_TRUE(ParseTrace(r.Err, lines));
    bool centreMoved = false, syncMoved = false;
    for (const TraceLine& t : lines) {
      centreMoved |= t.Centre != k.firstCentre;
      syncMoved |= t.Sync != 1024;
    }
    EXPECT_EQ(lines[0].Centre, k.firstCentre);
    EXPECT_EQ(centreMoved, !k.centreFixed) << k.options.size();
    EXPECT_EQ(syncMoved, !k.syncFixed) << k.options.size();
  }
  const CliResult alt = Run({"--alt", "--centre", "1003", Path("tx.wav")});
  ExpectMessage(alt.Out, AltReading(Message), "--alt");
}

// Standard input, another rate with several channels (the first is used),
// and float samples at 8000 Hz all give the same text.
TEST_F(Decode, InputsOfAnyRateFormatAndChannelCount) {
  Encode("tx.wav", 4);
  const auto s = ReadSamples(Path("tx.wav"));
  const std::string direct = Run({"--speed", "4", Path("tx.wav")}).Out;
  ExpectMessage(direct, Message, "file");
  EXPECT_EQ(Run({"--speed", "4", "-"}, ReadWhole(Path("tx.wav"))).Out, direct);

  std::vector<float> mono(s.size());
  for (size_t i = 0; i < s.size(); ++i) mono[i] = s[i] / 32768.0f;
  WriteFloat(Path("float.wav"), mono, 8000, 1);
  EXPECT_EQ(Run({"--speed", "4", Path("float.wav")}).Out, direct);

  // 44.1 kHz, three channels: the signal first, then noise and silence.
  std::vector<float> up(static_cast<size_t>(mono.size() * 44100.0 / 8000) + 64);
  SRC_DATA d{};
  d.data_in = mono.data();
  d.input_frames = static_cast<long>(mono.size());
  d.data_out = up.data();
  d.output_frames = static_cast<long>(up.size());
  d.src_ratio = 44100.0 / 8000;
  ASSERT_EQ(src_simple(&d, SRC_SINC_BEST_QUALITY, 1), 0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-0.9f, 0.9f);
  std::vector<float> frames;
  for (long i = 0; i < d.output_frames_gen; ++i) frames.insert(frames.end(), {up[i], u(rng), 0.0f});
  WriteFloat(Path("cd.wav"), frames, 44100, 3);
  const CliResult r = Run({"--speed", "4", Path("cd.wav")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  ExpectMessage(r.Out, Message, "44.1 kHz");
}

// One 320-pixel row per run; with the AFC off the aqua centre marker stays
// at column 204 (1000 Hz) on every row, and a tone's column turns dark.
TEST_F(Decode, WaterfallImage) {
  Encode("tx.wav", 2);
  const CliResult r = Run({"--trace", "--afc", "off", "--waterfall", Path("w.png"), Path("tx.wav")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<TraceLine> lines;
  ASSERT_TRUE(ParseTrace(r.Err, lines));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, Path("w.png").c_str()));
  EXPECT_EQ(image.width, 320u);
  ASSERT_EQ(image.height, lines.size());
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  for (size_t y = 0; y < image.height; ++y) {
    const png_byte* p = &rgb[(y * 320 + 204) * 3];
    ASSERT_TRUE(p[0] == 0 && p[1] == 255 && p[2] == 255) << "row " << y;
  }
  // "T" is tones 1 and 9, 968 and 1032 Hz: columns 171 and 237 turn dark.
  png_byte darkest = 255;
  for (size_t y = 0; y < image.height; ++y) darkest = std::min(darkest, rgb[(y * 320 + 171) * 3]);
  EXPECT_LT(darkest, 128);
}

TEST_F(Decode, BadInputIsOneLineAndExitStatus2) {
  std::ofstream(Path("junk.wav"), std::ios::binary) << "RIFF....WAVEfmt this is not audio at all";
  WritePcm16(Path("short.wav"), std::vector<int16_t>(3000, 0));  // less than one symbol
  Encode("tx.wav", 4);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{Path("missing.wav")}, "cannot read"},
      {{Path("junk.wav")}, "cannot read"},
      {{dir}, "cannot read"},
      {{"--waterfall", Path("w.png"), Path("short.wav")}, "shorter than one symbol"},
      {{"--waterfall", Path("no/such/dir/w.png"), Path("short.wav")}, "cannot write"},
      {{"--waterfall", "-", Path("tx.wav")}, "standard output carries the decoded text"},
  };
  for (const Case& k : cases) {
    const CliResult r = Run(k.args);
    EXPECT_EQ(r.Status, 2) << k.args.back();
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("kemro-cli decode: ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find(k.says), std::string::npos) << r.Err;
  }
  struct stat st;
  EXPECT_NE(stat(Path("w.png").c_str(), &st), 0);  // nothing left behind

  // Option errors name the problem in one line and point at the usage.
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"--speed", "3", Path("short.wav")},
      {"--centre", "700", Path("short.wav")},
      {"--afc", "maybe", Path("short.wav")},
      {"--squelch", "0", Path("short.wav")},
      {"--squelch", "41", Path("short.wav")},
      {"--squelch", "loud", Path("short.wav")},
      {"--receiver", "best", Path("short.wav")},
      {"--waterfall"},
      {"--bogus", Path("short.wav")},
      {Path("short.wav"), Path("short.wav")},
  };
  for (const auto& args : usage) {
    const CliResult r = Run(args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find("kemro-cli --help"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  // A short input without a waterfall is simply no text.
  const CliResult empty = Run({Path("short.wav")});
  EXPECT_EQ(empty.Status, 0);
  EXPECT_EQ(empty.Out, "\n");
}

TEST_F(Decode, SelftestAtEverySpeed) {
  for (const char* speed : {"1", "2", "4"}) {
    const CliResult r = RunCli({"selftest", "--speed", speed}, dir);
    EXPECT_EQ(r.Status, 0) << speed << r.Err;
    ExpectMessage(r.Out, TestMessage, std::string("selftest speed ") + speed);
  }
  const CliResult twice = RunCli({"selftest", "--speed", "4", "--passes", "2"}, dir);
  EXPECT_EQ(twice.Status, 0);
  ExpectMessage(twice.Out, std::string(TestMessage) + TestMessage, "two passes");
  EXPECT_EQ(RunCli({"selftest", "--passes", "0"}, dir).Status, 2);
  EXPECT_EQ(RunCli({"selftest", "--speed", "8"}, dir).Status, 2);
}
