// The squelch against its targets, over recordings made here: 10 minutes of
// white Gaussian noise and of +-1 LSB dithered silence at every speed
// (characters printed), and a 500-character text at -10, -8 and -5 dB SNR
// in 2500 Hz at speeds 1, 2 and 4, and 3 dB below them for the record
// (character error rate with the squelch off and on, and whether the first
// character printed is the text's own).
// Usage: kemro_squelch_bench [LEVEL...]   (dB; default: the default level
// and 2 dB either side)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/decode.h"
#include "cli/encode.h"
#include "recordings.h"
#include "rx/squelch.h"

namespace {
using namespace recordings;
const std::string Work = "/tmp/kemro-squelch-bench-" + std::to_string(getpid());

// What decode prints for a file, its final newline dropped.
std::string Decode(const std::string& path, unsigned speed, const std::string& squelch) {
  const std::string out = Work + "/decoded.txt";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO), file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, STDOUT_FILENO);
  RunDecode({"--speed", std::to_string(speed), "--squelch", squelch, path});
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(file);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  std::string text;
  for (int c; f && (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  if (f) std::fclose(f);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> levels;
  for (int i = 1; i < argc; ++i) levels.push_back(argv[i]);
  if (levels.empty())
    for (int l : {SquelchDefaultLevel - 2, SquelchDefaultLevel, SquelchDefaultLevel + 2}) levels.push_back(std::to_string(l));
  std::system(("mkdir -p " + Work).c_str());
  const auto start = std::chrono::steady_clock::now();
  const unsigned speeds[] = {1, 2, 4};
  const double snrs[] = {-10, -8, -5};
  const std::string text = TestText(500);

  std::printf("Squelch over recordings (SNR: signal power over white-noise power in 2500 Hz)\n\n");
  std::printf("characters printed in 10 minutes:\n");
  std::printf("%-6s %-8s %10s", "speed", "input", "off");
  for (const std::string& l : levels) std::printf(" %7s dB", l.c_str());
  std::printf("\n");
  for (unsigned s = 0; s < 3; ++s) {
    const std::string path = Work + "/quiet.wav";
    for (int kind = 0; kind < 2; ++kind) {
      WriteWav(path, kind == 0 ? Noise(600, 11 + s) : DitheredSilence(600, 21 + s));
      std::printf("%-6u %-8s %10zu", speeds[s], kind == 0 ? "noise" : "dither", Decode(path, speeds[s], "off").size());
      for (const std::string& l : levels) std::printf(" %10zu", Decode(path, speeds[s], l).size());
      std::printf("\n");
      std::fflush(stdout);
    }
  }

  std::printf("\ncharacter error rate, %zu-character text (first: the first character printed is the text's):\n",
              text.size());
  std::printf("%-6s %-7s %10s", "speed", "SNR dB", "off");
  for (const std::string& l : levels) std::printf(" %7s dB first", l.c_str());
  std::printf("\n");
  for (unsigned row = 0; row < 6; ++row) {
    const unsigned s = row / 2;
    const double snr = snrs[s] - 3.0 * (row % 2);
    const std::string clean = Work + "/clean.wav", noisy = Work + "/noisy.wav";
    RunEncode({"--speed", std::to_string(speeds[s]), "--text", text, "-o", clean});
    WriteWav(noisy, AddNoise(ReadWav(clean), snr, 31 + row));
    const std::string off = Decode(noisy, speeds[s], "off");
    std::printf("%-6u %-7.0f %9.2f%%", speeds[s], snr, 100 * CharacterErrorRate(text, off));
    for (const std::string& l : levels) {
      const std::string on = Decode(noisy, speeds[s], l);
      std::printf(" %9.2f%% %5s", 100 * CharacterErrorRate(text, on), !on.empty() && on[0] == text[0] ? "yes" : "no");
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("\n(%.0f s)\n", took.count());
  std::system(("rm -rf " + Work).c_str());
  return 0;
}
