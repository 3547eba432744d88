// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli's own words: --help and --version on standard output with
// status 0; an unknown command in one line with status 2; no command, the
// usage on standard error with status 2. And the words every command shares:
// its own --help, --opt=value, "--", "-" for standard input, extra words refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cli/run_cli.h"

namespace {
TEST(CliMain, HelpVersionAndUnknownCommands) {
  const std::string dir = MakeTempDir();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *out, *err;  // what standard output, standard error start with; nullptr: empty
  };
  const std::string version = std::string("kemro-cli ") + KEMRO_VERSION + "\nCopyright";
  const Case cases[] = {
      {{"--help"}, 0, "Usage: kemro-cli encode", nullptr},
      {{"-h"}, 0, "Usage: kemro-cli encode", nullptr},
      {{"--version"}, 0, version.c_str(), nullptr},
      {{"--bogus"}, 2, nullptr, "kemro-cli: unknown command '--bogus' (kemro-cli --help shows the usage)\n"},
      {{"play"}, 2, nullptr, "kemro-cli: unknown command 'play'"},
      {{}, 2, nullptr, "usage:\n  kemro-cli encode"},
      {{"--version", "extra"}, 2, nullptr, "kemro-cli: --version takes no arguments, not 'extra'"},
      {{"--help", "extra"}, 2, nullptr, "kemro-cli: --help takes no arguments, not 'extra'"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args, dir);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.Status, c.status) << name;
    if (c.out) {
      EXPECT_EQ(r.Out.rfind(c.out, 0), 0u) << name << ": " << r.Out;
    } else {
      EXPECT_EQ(r.Out, "") << name;
    }
    if (c.err) {
      EXPECT_EQ(r.Err.rfind(c.err, 0), 0u) << name << ": " << r.Err;
    } else {
      EXPECT_EQ(r.Err, "") << name;
    }
    if (c.status == 2 && !c.args.empty()) {
      EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
  }
  EXPECT_NE(RunCli({"--help"}, dir).Out.find("[--squelch off|on|LEVEL] [--log DIR]"), std::string::npos);
  std::system(("rm -rf " + ShellQuote(dir)).c_str());
}

// Each command's help lists its usage and every option it takes, whatever
// else is on the line; a word it does not take, or a value where it takes
// none, is one line and status 2.
TEST(CliMain, EveryCommandHasItsHelpAndRefusesStrayWords) {
  const std::string dir = MakeTempDir();
  struct Case {
    const char* command;
    std::vector<const char*> options;  // some it takes
    std::vector<std::string> stray;    // words it refuses, after any it needs
    std::vector<std::string> before = {"--speed=4"};  // a word it takes, before --help
  };
  const Case cases[] = {
      {"encode", {"--text-file=FILE", "-o OUT.wav"}, {"--text", "A", "-o", dir + "/x.wav", "extra"}},
      {"decode", {"--squelch=off|on|LEVEL", "--waterfall=OUT.png"}, {"--alt=yes", "in.wav"}},
      {"selftest", {"--passes=P"}, {"extra"}},
      {"send", {"--ptt=METHOD", "--output=NAME"}, {"--text", "A", "extra"}},
      {"listen", {"--log=DIR", "--input=NAME"}, {"extra"}},
      {"devices", {"--help"}, {"extra"}, {}},
  };
  for (const Case& c : cases) {
    for (const char* help : {"--help", "-h"}) {
      std::vector<std::string> args = {c.command};
      args.insert(args.end(), c.before.begin(), c.before.end());
      args.push_back(help);
      const CliResult r = RunCli(args, dir);
      EXPECT_EQ(r.Status, 0) << c.command << " " << help << ": " << r.Err;
      EXPECT_EQ(r.Out.rfind(std::string("usage: kemro-cli ") + c.command, 0), 0u) << r.Out;
      for (const char* o : c.options) EXPECT_NE(r.Out.find(o), std::string::npos) << c.command << ": " << o;
      EXPECT_EQ(r.Err, "");
    }
    std::vector<std::string> args = {c.command};
    args.insert(args.end(), c.stray.begin(), c.stray.end());
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.Status, 2) << c.command;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Err.rfind(std::string("kemro-cli ") + c.command + ": ", 0), 0u) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  std::system(("rm -rf " + ShellQuote(dir)).c_str());
}

// "--speed=4" is "--speed 4"; after "--" a word that looks like an option is
// the input; "--text-file -" reads standard input. Each pair writes the same
// file, byte for byte.
TEST(CliMain, SpellingsOfTheSameRunGiveTheSameOutput) {
  const std::string dir = MakeTempDir();
  const std::string a = dir + "/a.wav", b = dir + "/b.wav";
  ASSERT_EQ(RunCli({"encode", "--speed", "4", "--text", "CQ DE G4ABC", "-o", a}, dir).Status, 0);
  ASSERT_EQ(RunCli({"encode", "--speed=4", "--text-file", "-", "-o", b}, dir, "CQ DE G4ABC").Status, 0);
  EXPECT_EQ(ReadWhole(a), ReadWhole(b));
  EXPECT_GT(ReadWhole(a).size(), 44u);

  ASSERT_EQ(std::rename(a.c_str(), (dir + "/-a.wav").c_str()), 0);
  const CliResult plain = RunCli({"decode", "--speed=4", b}, dir);
  char* here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);  // the input's name starts with "-"
  const CliResult dashed = RunCli({"decode", "--speed", "4", "--", "-a.wav"}, dir);
  EXPECT_EQ(chdir(here), 0);
  std::free(here);
  EXPECT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_EQ(dashed.Status, 0) << dashed.Err;
  EXPECT_NE(plain.Out.find("CQ DE G4ABC"), std::string::npos) << plain.Out;
  EXPECT_EQ(plain.Out, dashed.Out);
  std::system(("rm -rf " + ShellQuote(dir)).c_str());
}

// A bare container: an ALSA configuration without a device, and no card.
// The sound library must not abort; the list is empty and says so.
TEST(CliMain, DevicesWithoutAnyDeviceSaysSo) {
  if (std::ifstream("/dev/snd/controlC0").good() || std::ifstream("/proc/asound/card0/id").good())
    GTEST_SKIP() << "this machine has a sound card, which ALSA lists without any configuration";
  const std::string dir = MakeTempDir();
  const std::string conf = dir + "/empty.conf";
  std::ofstream(conf).close();
  const char* old = std::getenv("ALSA_CONFIG_PATH");
  const std::string saved = old ? old : "";
  setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  const CliResult r = RunCli({"devices"}, dir);
  if (old) setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
  else unsetenv("ALSA_CONFIG_PATH");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_EQ(r.Err, "kemro-cli devices: no sound device\n");
  EXPECT_EQ(r.Out, "");
  std::system(("rm -rf " + ShellQuote(dir)).c_str());
}
}  // namespace
