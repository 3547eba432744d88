// SPDX-License-Identifier: GPL-3.0-or-later
// The golden cases without kemro-cli's sound, image and rig libraries, so that
// the engine's output can be compared on other systems and processors: each
// case of cases.txt runs through the command-line faces' own decode, encode
// and selftest code in this process (files through runner_files.cpp), and the
// SHA-256 of its standard output, standard error ("exit N" added when the
// status is not 0) and output file is compared as check.sh compares it.
// A waterfall is written as PPM, not PNG: those cases' sums are in
// runner-sums.txt, from x86-64 (where check.sh holds kemro-cli's PNG to the
// same decode). Prints "ok NAME" or "FAIL NAME" a case; exit status 1 on a
// mismatch, 2 on a bad table.
// usage: kemro_golden_runner [--record] GOLDEN_DIR
//   --record: prints runner-sums.txt afresh (the waterfall cases' sums)
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/decode.h"
#include "cli/encode.h"

namespace fs = std::filesystem;

namespace {
// FIPS 180-4 SHA-256 of a byte string, as 64 lower-case hex digits.
std::string Sha256(const std::string& data) {
  static constexpr uint32_t K[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
      0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
      0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
      0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
      0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
      0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
      0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string m = data;
  m += '\x80';
  while (m.size() % 64 != 56) m += '\0';
  const uint64_t bits = uint64_t{data.size()} * 8;
  for (int i = 7; i >= 0; --i) m += static_cast<char>(bits >> (8 * i));
  const auto rotr = [](uint32_t x, int n) { return x >> n | x << (32 - n); };
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(&m[block + 4 * i]);
      w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ w[i - 15] >> 3;
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ w[i - 2] >> 10;
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, k] = h;
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    const uint32_t add[8] = {a, b, c, d, e, f, g, k};
    for (int i = 0; i < 8; ++i) h[i] += add[i];
  }
  std::string hex;
  for (uint32_t v : h) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(v));
    hex += part;
  }
  return hex;
}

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

// A case's exit status as kemro-cli's would be, or nullopt for an unknown command.
std::optional<int> RunCommand(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (words[0] == "decode") return RunDecode(args);
  if (words[0] == "encode") return RunEncode(args);
  if (words[0] == "selftest") return RunSelftest(args);
  return std::nullopt;
}

struct Case {
  std::string Name, Sum, Args;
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
  const std::vector<Case> cases = ReadTable(golden / "cases.txt");
  if (cases.empty()) {
    std::fprintf(stderr, "kemro_golden_runner: no cases in %s\n", (golden / "cases.txt").string().c_str());
    return 2;
  }
  std::map<std::string, std::string> ownSums;
  for (const Case& c : ReadTable(golden / "runner-sums.txt")) ownSums[c.Name] = c.Sum;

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
      continue;
    }
    const auto own = ownSums.find(c.Name);
    const std::string& want = image ? (own == ownSums.end() ? std::string("(none)") : own->second) : c.Sum;
    if (sum == want) {
      std::printf("ok   %s\n", c.Name.c_str());
    } else {
      std::printf("FAIL %s: %s gave %s, not %s\n", c.Name.c_str(), c.Args.c_str(), sum.c_str(), want.c_str());
      failed = 1;
    }
  }
  std::fflush(stdout);
  fs::remove_all(work);
  return failed;
}
