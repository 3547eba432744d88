// SPDX-License-Identifier: GPL-3.0-or-later
// The golden cases without kemro-cli's sound, image and rig libraries, so that
// the engine's output can be compared on other systems and processors: each
// case of cases.txt runs through the command-line faces' own decode, encode
// and selftest code in this process (files through cli/plain_files.cpp), and the
// SHA-256 of its standard output, standard error ("exit N" added when the
// status is not 0) and output file is compared as check.sh compares it.
// A waterfall is written as PPM, not PNG: those cases' sums are in
// runner-sums.txt, from x86-64 (where a test holds them to kemro-cli's PNG),
// with the runner's own cases (the engine's arithmetic alone). Prints
// "ok NAME" or "FAIL NAME" a case; exit status 1 on a mismatch, 2 on a bad table.
// usage: kemro_golden_runner [--record] GOLDEN_DIR
//   --record: prints runner-sums.txt's cases with fresh sums
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/decode.h"
#include "cli/encode.h"
#include "golden/sha256.h"
#include "modem/modem_state.h"
#include "modem/speed.h"
#include "rx/measure.h"
#include "station/headless.h"
#include "station/station.h"
#include "ui/form.h"

namespace fs = std::filesystem;

namespace {
// The shell words of a case's arguments: blanks between words, '...' and
// "..." quoting (cases.txt uses no escapes).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c, inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear(), inWord = false;
    } else {
      word += c, inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Standard output and standard error into files while alive.
class Captured {
 public:
  Captured(const fs::path& out, const fs::path& err) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(1), savedErr_ = dup(2);
    ok_ = savedOut_ >= 0 && savedErr_ >= 0 && std::freopen(out.string().c_str(), "wb", stdout) &&
          std::freopen(err.string().c_str(), "wb", stderr);
  }
  ~Captured() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, 1), dup2(savedErr_, 2);
    close(savedOut_), close(savedErr_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  bool Ok() const { return ok_; }

 private:
  int savedOut_, savedErr_;
  bool ok_;
};

// The runner's own command "extended COUNT": the receiver's magnitudes and
// sums of squares in extended precision over COUNT float pairs, from about
// 2^-21 to 2^20, so that many sums need more than a double's 53 bits (and
// some more than 64); prints the SHA-256 of the results' bytes. Exit status
// 2 without a COUNT of 1 or more.
int RunExtended(const std::vector<std::string>& args) {
  const unsigned long count = args.size() == 1 ? std::strtoul(args[0].c_str(), nullptr, 10) : 0;
  uint32_t seed = 1;
  const auto value = [&seed] {
    seed = seed * 1664525u + 1013904223u;  // Numerical Recipes' LCG
    return std::ldexp(static_cast<float>(seed >> 8), static_cast<int>(seed % 41) - 44);  // 24 bits * 2^-44..2^-4
  };
  std::string bytes;
  for (unsigned long i = 0; i < count; ++i) {
    const float re = value(), im = value();
    const double m = Magnitude(re, im);
    const auto s = static_cast<float>(Extended(Extended(static_cast<long double>(re) * re + im) +
                                               static_cast<long double>(im) * im));
    bytes.append(reinterpret_cast<const char*>(&m), sizeof m).append(reinterpret_cast<const char*>(&s), sizeof s);
  }
  std::printf("%lu pairs: %s\n", count, Sha256(bytes).c_str());
  return count > 0 ? 0 : 2;
}

// The runner's own command "waves STEP": every symbol's samples at every
// speed, at the centres from the lowest up by STEP Hz, as the transmitter
// renders them (sin at every tone frequency there); prints their SHA-256.
// Exit status 2 without a STEP of 1 or more.
int RunWaves(const std::vector<std::string>& args) {
  const unsigned long step = args.size() == 1 ? std::strtoul(args[0].c_str(), nullptr, 10) : 0;
  if (step == 0) return 2;
  MemoryForm form;
  std::string bytes;
  for (size_t speed = 0; speed < SpeedCount; ++speed)
    for (unsigned centre = LowestCentre; centre <= HighestCentre; centre += step) {
      StartEngine(speed, centre);
      for (int row = 0; row < 45; ++row) {
        TheStation().Tx.BuildWave(TheStation().Speed(), row);
        bytes.append(reinterpret_cast<const char*>(TheStation().Tx.Waves[row]), 2 * SpeedProfiles[speed].SymbolLen);
      }
    }
  std::printf("%zu samples: %s\n", bytes.size() / 2, Sha256(bytes).c_str());
  return 0;
}

// A case's exit status as kemro-cli's would be, or nullopt for an unknown command.
std::optional<int> RunCommand(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (words[0] == "decode") return RunDecode(args);
  if (words[0] == "encode") return RunEncode(args);
  if (words[0] == "selftest") return RunSelftest(args);
  if (words[0] == "extended") return RunExtended(args);
  if (words[0] == "waves") return RunWaves(args);
  return std::nullopt;
}

struct Case {
  std::string Name, Sum, Args;
  bool RunnerOnly = false;  // one of runner-sums.txt's own cases
};

// "NAME|SUM|ARGS" lines of a table; '#' comments and blank lines skipped.
std::vector<Case> ReadTable(const fs::path& path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    if (a == std::string::npos) continue;
    cases.push_back({line.substr(0, a), line.substr(a + 1, b == std::string::npos ? b : b - a - 1),
                     b == std::string::npos ? "" : line.substr(b + 1)});
  }
  return cases;
}
}  // namespace

int main(int argc, char** argv) {
  const bool record = argc == 3 && std::string(argv[1]) == "--record";
  if (argc != 2 && !record) {
    std::fprintf(stderr, "usage: kemro_golden_runner [--record] GOLDEN_DIR\n");
    return 2;
  }
  const fs::path golden = fs::absolute(argv[argc - 1]);
  std::vector<Case> cases = ReadTable(golden / "cases.txt");
  if (cases.empty()) {
    std::fprintf(stderr, "kemro_golden_runner: no cases in %s\n", (golden / "cases.txt").string().c_str());
    return 2;
  }
  // runner-sums.txt: the waterfall cases' sums (NAME|SUM) and the runner's
  // own cases (NAME|SUM|ARGS).
  std::map<std::string, std::string> ownSums;
  for (const Case& c : ReadTable(golden / "runner-sums.txt")) {
    ownSums[c.Name] = c.Sum;
    if (!c.Args.empty()) cases.push_back({c.Name, c.Sum, c.Args, true});
  }

  fs::path work;
  for (unsigned n = 0; work.empty(); ++n)
    if (fs::create_directory(fs::temp_directory_path() / ("kemro-golden-" + std::to_string(n))))
      work = fs::temp_directory_path() / ("kemro-golden-" + std::to_string(n));
  fs::current_path(golden);  // the cases name their recordings from here

  int failed = 0;
  for (const Case& c : cases) {
    const bool image = c.Args.find("--waterfall") != std::string::npos;
    std::vector<std::string> words = Words(c.Args);
    for (std::string& w : words)
      if (w.compare(0, 3, "OUT") == 0) w = (work / w).string();
    std::optional<int> status;
    {
      Captured io(work / "stdout", work / "stderr");
      if (io.Ok()) status = RunCommand(words);
    }
    if (!status) {
      std::printf("FAIL %s: cannot run '%s'\n", c.Name.c_str(), c.Args.c_str());
      failed = 1;
      continue;
    }
    std::string all = Slurp(work / "stdout") + Slurp(work / "stderr");
    if (*status != 0) all += "exit " + std::to_string(*status) + "\n";
    for (const char* out : {"OUT.png", "OUT.wav"})
      if (fs::exists(work / out)) all += Slurp(work / out), fs::remove(work / out);
    const std::string sum = Sha256(all);
    if (record) {
      if (image) std::printf("%s|%s\n", c.Name.c_str(), sum.c_str());
      if (c.RunnerOnly) std::printf("%s|%s|%s\n", c.Name.c_str(), sum.c_str(), c.Args.c_str());
      continue;
    }
    const auto own = ownSums.find(c.Name);
    const std::string want = !image ? c.Sum : own != ownSums.end() ? own->second : "(none)";
    if (sum == want) {
      std::printf("ok   %s\n", c.Name.c_str());
    } else {
      std::printf("FAIL %s: %s gave %s, not %s\n", c.Name.c_str(), c.Args.c_str(), sum.c_str(), want.c_str());
      std::printf("%.300s\n", (Slurp(work / "stdout") + Slurp(work / "stderr")).c_str());
      failed = 1;
    }
  }
  std::fflush(stdout);
  fs::remove_all(work);
  return failed;
}
