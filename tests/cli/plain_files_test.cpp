// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli over files alone (the build for other systems, without the sound
// and image libraries): its own WAV reader's refusals, its outputs the same
// bytes as the full kemro-cli's, and standard input and output as "-".
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace {
void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A PCM WAV file: its header with `dataBytes` as the data chunk's length,
// then `samples` silent 16-bit samples.
std::string Wav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes, size_t samples) {
  std::string w = "RIFF";
  PutLe(w, 36 + dataBytes, 4);
  w += "WAVEfmt ";
  PutLe(w, 16, 4);
  PutLe(w, 1, 2);
  PutLe(w, channels, 2);
  PutLe(w, rate, 4);
  PutLe(w, rate * channels * bits / 8, 4);
  PutLe(w, channels * bits / 8, 2);
  PutLe(w, bits, 2);
  w += "data";
  PutLe(w, dataBytes, 4);
  return w + std::string(2 * samples, '\0');
}

class PlainFiles : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  CliResult Files(const std::vector<std::string>& args, const std::string& input = "") {
    return RunProgram(KEMRO_CLI_FILES_PATH, args, dir, input);
  }
  const std::string dir = MakeTempDir();
};

TEST_F(PlainFiles, InputsItCannotReadAreRefusedByName) {
  const struct {
    const char* Name;
    std::string Bytes;  // the file's; none: the file is missing
    const char* Says;   // after "kemro-cli decode: IN"
  } cases[] = {
      {"text", "not a sound file, only words", ": not a WAV file"},
      {"rate", Wav(44100, 1, 16, 2000, 1000), ": not 8000 Hz 16-bit mono PCM (the only WAV this kemro-cli reads)"},
      {"stereo", Wav(8000, 2, 16, 4000, 2000), ": not 8000 Hz 16-bit mono PCM (the only WAV this kemro-cli reads)"},
      {"no data", Wav(8000, 1, 16, 0, 0).substr(0, 36), ": no data chunk"},
      {"huge chunk", Wav(8000, 1, 16, 0, 0).substr(0, 36) + "LIST\xF0\xFF\xFF\xFF" + "abc", ": truncated"},
      {"short", Wav(8000, 1, 16, 16000, 100), " is cut short: it ended after 100 of the 8000 frames its header announces"},
      {"missing", "", ": No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string in = dir + "/in.wav";
    std::filesystem::remove(in);
    if (!c.Bytes.empty()) std::ofstream(in, std::ios::binary) << c.Bytes;
    const CliResult r = Files({"decode", "--speed", "1", in});
    const std::string name = std::string(c.Name) == "missing" ? "cannot read " + in : in;
    EXPECT_EQ(r.Status, 2) << c.Name;
    EXPECT_EQ(r.Err, "kemro-cli decode: " + name + c.Says + "\n") << c.Name;
  }
}

// A writer that cannot seek back leaves a placeholder length: the recording
// is read to its end, and that end is no fault. The golden recordings' header
// is the 44 bytes Wav() writes, the data length at byte 40.
TEST_F(PlainFiles, APlaceholderLengthOnStandardInputIsReadToItsEnd) {
  const std::string recording = std::string(KEMRO_GOLDEN_DIR) + "/speed1.wav";
  const std::vector<std::string> args = {"decode", "--speed", "1", "--trace"};
  auto with = [&](const std::string& in) {
    std::vector<std::string> a = args;
    a.push_back(in);
    return a;
  };
  const CliResult whole = RunCli(with(recording), dir);
  ASSERT_EQ(whole.Status, 0);
  std::string sound = ReadWhole(recording);
  ASSERT_EQ(sound.compare(36, 4, "data"), 0);
  for (uint32_t placeholder : {0x7FFFF000u, 0xFFFFFFFFu}) {
    std::string length;
    PutLe(length, placeholder, 4);
    sound.replace(40, 4, length);
    const CliResult r = Files(with("-"), sound);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, whole.Out);
    EXPECT_EQ(r.Err, whole.Err);
  }
}

TEST_F(PlainFiles, OutputsAreTheFullBuildsBytes) {
  const std::string recording = std::string(KEMRO_GOLDEN_DIR) + "/speed2.wav";
  std::ifstream file(recording, std::ios::binary);
  const std::string sound((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const CliResult full = RunCli({"decode", "--speed", "2", "--centre", "950", "--trace", recording}, dir);
  const CliResult piped = Files({"decode", "--speed", "2", "--centre", "950", "--trace", "-"}, sound);
  EXPECT_EQ(piped.Status, full.Status);
  EXPECT_EQ(piped.Out, full.Out);
  EXPECT_EQ(piped.Err, full.Err);

  const std::vector<std::string> encode = {"encode", "--speed", "4", "--cwid", "G4ABC", "--text", "cq de g4abc k", "-o"};
  auto to = [&](const std::string& out) {
    std::vector<std::string> args = encode;
    args.push_back(out);
    return args;
  };
  ASSERT_EQ(RunCli(to(dir + "/full.wav"), dir).Status, 0);
  const CliResult toStdout = Files(to("-"));
  ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
  EXPECT_EQ(toStdout.Out, ReadWhole(dir + "/full.wav"));

  // Through OutputFile as in the full build: nothing in a folder it cannot write to.
  const CliResult none = Files(to(dir + "/none/x.wav"));
  EXPECT_EQ(none.Status, 2);
  EXPECT_EQ(none.Err, "kemro-cli encode: cannot write " + dir + "/none/x.wav: No such file or directory\n");
}
}  // namespace
