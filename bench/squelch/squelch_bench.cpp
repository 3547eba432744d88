// SPDX-License-Identifier: GPL-3.0-or-later
// The squelch against its targets, over recordings made here, five of each
// with different noise: 10 minutes of white Gaussian noise and of +-1 LSB
// dithered silence at every speed (characters printed), and a 500-character
// text at -10, -8 and -5 dB SNR in 2500 Hz at speeds 1, 2 and 4, and 3 dB
// below them for the record (character error rate with the squelch off and
// on, and whether the first character printed is the text's own); and an
// over between 2 s and 4 s of noise at 0 to 30 dB at every speed (characters
// printed after the over's last one), with the described receiver at each
// level and with the deep receiver and its own squelch.
// Usage: kemro_squelch_bench [over] [LEVEL...]   (dB; default: the default
// level and 2 dB either side; `over`: the overs alone)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
constexpr unsigned Recordings = 5;  // seeds of noise per row

// What decode prints for a file, its final newline dropped.
// deep: the deep receiver's text, with its squelch on, instead of the described one's.
std::string Decode(const std::string& path, unsigned speed, const std::string& squelch, bool deep = false) {
  const std::string out = Work + "/decoded.txt";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO), file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, STDOUT_FILENO);
  std::vector<std::string> args = {"--speed", std::to_string(speed), "--squelch", squelch, path};
  if (deep) args.insert(args.begin(), {"--receiver", "deep"});
  RunDecode(args);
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
  const bool overOnly = argc > 1 && std::string(argv[1]) == "over";
  std::vector<std::string> levels;
  for (int i = 1 + overOnly; i < argc; ++i) levels.push_back(argv[i]);
  if (levels.empty())
    for (int l : {SquelchDefaultLevel - 2, SquelchDefaultLevel, SquelchDefaultLevel + 2}) levels.push_back(std::to_string(l));
  std::system(("mkdir -p " + Work).c_str());
  const auto start = std::chrono::steady_clock::now();
  const unsigned speeds[] = {1, 2, 4};
  const double snrs[] = {-10, -8, -5};
  const std::string text = TestText(500);

  std::printf("Squelch over recordings (SNR: signal power over white-noise power in 2500 Hz), %u recordings "
              "(seeds) per row\n\n",
              Recordings);
  if (!overOnly) {
    std::printf("characters printed in 10 minutes, the most in any one recording:\n");
    std::printf("%-6s %-8s %10s", "speed", "input", "off");
    for (const std::string& l : levels) std::printf(" %7s dB", l.c_str());
    std::printf("\n");
    for (unsigned s = 0; s < 3; ++s) {
      const std::string path = Work + "/quiet.wav";
      for (int kind = 0; kind < 2; ++kind) {
        std::vector<std::size_t> most(levels.size() + 1, 0);
        for (unsigned seed = 0; seed < Recordings; ++seed) {
          const unsigned key = 100 * s + 10 * seed;
          WriteWav(path, kind == 0 ? Noise(600, 11 + key) : DitheredSilence(600, 21 + key));
          most[0] = std::max(most[0], Decode(path, speeds[s], "off").size());
          for (std::size_t l = 0; l < levels.size(); ++l)
            most[l + 1] = std::max(most[l + 1], Decode(path, speeds[s], levels[l]).size());
        }
        std::printf("%-6u %-8s", speeds[s], kind == 0 ? "noise" : "dither");
        for (std::size_t n : most) std::printf(" %10zu", n);
        std::printf("\n");
        std::fflush(stdout);
      }
    }

    std::printf("\ncharacter error rate of a %zu-character text, mean over the recordings; worst: the largest\n"
                "difference squelch on minus off in one recording (points); first: recordings whose first\n"
                "printed character is the text's:\n",
                text.size());
    std::printf("%-6s %-7s %8s", "speed", "SNR dB", "off");
    for (const std::string& l : levels) std::printf(" | %5s dB worst first", l.c_str());
    std::printf("\n");
    for (unsigned row = 0; row < 6; ++row) {
      const unsigned s = row / 2;
      const double snr = snrs[s] - 3.0 * (row % 2);
      const std::string clean = Work + "/clean.wav", noisy = Work + "/noisy.wav";
      RunEncode({"--speed", std::to_string(speeds[s]), "--text", text, "-o", clean});
      const std::vector<int16_t> signal = ReadWav(clean);
      double offSum = 0;
      std::vector<double> onSum(levels.size(), 0), worst(levels.size(), -100);
      std::vector<unsigned> first(levels.size(), 0);
      for (unsigned seed = 0; seed < Recordings; ++seed) {
        WriteWav(noisy, AddNoise(signal, snr, 31 + 10 * row + 1000 * seed));
        const double off = 100 * CharacterErrorRate(text, Decode(noisy, speeds[s], "off"));
        offSum += off;
        for (std::size_t l = 0; l < levels.size(); ++l) {
          const std::string on = Decode(noisy, speeds[s], levels[l]);
          const double cer = 100 * CharacterErrorRate(text, on);
          onSum[l] += cer;
          worst[l] = std::max(worst[l], cer - off);
          first[l] += !on.empty() && on[0] == text[0];
        }
      }
      std::printf("%-6u %-7.0f %7.2f%%", speeds[s], snr, offSum / Recordings);
      for (std::size_t l = 0; l < levels.size(); ++l)
        std::printf(" | %7.2f%% %+5.1f %3u/%u", onSum[l] / Recordings, worst[l], first[l], Recordings);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  const std::string over = "DL1XYZ DE G4ABC UR RST 599 599 NAME HANS QTH LONDON HW CPY KN";
  const double strong[] = {0, 5, 10, 15, 20, 25, 30};
  std::printf("\ncharacters printed after an over (%zu characters between 2 s and 4 s of noise), the most in one\n"
              "recording / recordings with any, at each level; lost: recordings whose over did not end as sent:\n",
              over.size());
  std::printf("%-6s %-7s", "speed", "SNR dB");
  for (const std::string& l : levels) std::printf(" | %5s dB junk lost", l.c_str());
  std::printf(" | %8s junk lost\n", "deep");
  for (unsigned s = 0; s < 3; ++s) {
    const std::string clean = Work + "/over.wav", noisy = Work + "/noisy.wav";
    RunEncode({"--speed", std::to_string(speeds[s]), "--text", over, "-o", clean});
    const std::vector<int16_t> signal = ReadWav(clean);
    for (double snr : strong) {
      // One column a level, the last the deep receiver's.
      const std::size_t columns = levels.size() + 1;
      std::vector<int> most(columns, 0);
      std::vector<unsigned> any(columns, 0), lost(columns, 0);
      for (unsigned seed = 0; seed < Recordings; ++seed) {
        WriteWav(noisy, OverInNoise(signal, snr, 2, 4, 41 + 100 * s + 10 * seed + static_cast<unsigned>(snr)));
        for (std::size_t l = 0; l < columns; ++l) {
          const bool deep = l == levels.size();
          const int junk = JunkAfter(over, Decode(noisy, speeds[s], deep ? "on" : levels[l], deep));
          if (junk < 0) ++lost[l];
          most[l] = std::max(most[l], junk);
          any[l] += junk > 0;
        }
      }
      std::printf("%-6u %-7.0f", speeds[s], snr);
      for (std::size_t l = 0; l < columns; ++l) std::printf(" | %5d/%u %5u", most[l], any[l], lost[l]);
      std::printf("\n");
      std::fflush(stdout);
    }
  }

  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("\n(%.0f s)\n", took.count());
  std::system(("rm -rf " + Work).c_str());
  return 0;
}
