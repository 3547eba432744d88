// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built kemro-cli with arguments and captures its exit status and
// output, for the command-line tests.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct CliResult {
  int Status;
  std::string Out, Err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `program` with `args`; `input` is fed to standard input when not empty.
inline CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            const std::string& input = "") {
  std::string cmd = ShellQuote(program);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  const std::string out = dir + "/cli.out", err = dir + "/cli.err", in = dir + "/cli.in";
  std::ofstream(in, std::ios::binary) << input;
  cmd += " <" + ShellQuote(in) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  const int raw = std::system(cmd.c_str());
  CliResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWhole(out), ReadWhole(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  unlink(in.c_str());
  return r;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::string& dir, const std::string& input = "") {
  return RunProgram(KEMRO_CLI_PATH, args, dir, input);
}

// A fresh empty directory under the test temp area.
inline std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kemro-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}
