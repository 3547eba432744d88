// kemro-cli's own words: --help and --version on standard output with
// status 0; an unknown command in one line with status 2; no command, the
// usage on standard error with status 2.
#include <gtest/gtest.h>

#include <algorithm>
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
      {{"--help"}, 0, "usage:\n  kemro-cli encode", nullptr},
      {{"-h"}, 0, "usage:\n  kemro-cli encode", nullptr},
      {{"--version"}, 0, version.c_str(), nullptr},
      {{"--bogus"}, 2, nullptr, "kemro-cli: unknown command '--bogus' (kemro-cli --help shows the usage)\n"},
      {{"play"}, 2, nullptr, "kemro-cli: unknown command 'play'"},
      {{}, 2, nullptr, "usage:\n  kemro-cli encode"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args, dir);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.Status, c.status) << name;
    if (c.out) EXPECT_EQ(r.Out.rfind(c.out, 0), 0u) << name << ": " << r.Out;
    else EXPECT_EQ(r.Out, "") << name;
    if (c.err) EXPECT_EQ(r.Err.rfind(c.err, 0), 0u) << name << ": " << r.Err;
    else EXPECT_EQ(r.Err, "") << name;
    if (c.status == 2 && !c.args.empty()) EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
  EXPECT_NE(RunCli({"--help"}, dir).Out.find("[--squelch off|on|LEVEL] [--log DIR]"), std::string::npos);
  std::system(("rm -rf " + ShellQuote(dir)).c_str());
}
}  // namespace
