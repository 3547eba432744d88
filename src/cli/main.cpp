// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli: the modem engine without a window, over WAV files or the sound card.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/decode.h"
#include "cli/encode.h"
#include "cli/options.h"
#include "modem/version.h"
#include "platform/descriptor_io.h"
#ifndef KEMRO_FILES_ONLY
#include "cli/live.h"
#include "platform/hamlib_rig.h"
#endif

namespace {
struct Command {
  const CliCommand& (*Words)();
  int (*Run)(const std::vector<std::string>&);
};
// A build over files alone (other systems; no sound, rig or image library)
// has the first three.
const Command Commands[] = {{EncodeCommand, RunEncode}, {DecodeCommand, RunDecode}, {SelftestCommand, RunSelftest},
#ifndef KEMRO_FILES_ONLY
                            {SendCommand, RunSend},     {ListenCommand, RunListen}, {DevicesCommand, RunDevices}
#endif
};

// A usage of several lines as one line.
std::string OneLine(const std::string& usage) {
  std::string line;
  for (size_t i = 0; i < usage.size(); ++i) {
    if (usage[i] != '\n') {
      line += usage[i];
      continue;
    }
    while (i + 1 < usage.size() && usage[i + 1] == ' ') ++i;
    line += ' ';
  }
  return line;
}

// Every command's usage, one a line; with `full`, in the GNU form ("Usage:"
// then "  or:" lines, which help2man makes the manual page's synopsis of) and
// with what each does and its options.
std::string Help(bool full) {
  std::string usage = full ? "" : "usage:\n", commands = "\nCommands:\n", options;
  for (const Command& c : Commands) {
    const CliCommand& w = c.Words();
    usage += (!full ? "  " : usage.empty() ? "Usage: " : "  or:  ") + OneLine(w.Usage) + "\n";
    std::string name = "  " + w.Name;
    name.resize(12, ' ');
    commands += name + w.Summary + "\n";
    options += "\nOptions of " + w.Name + ":\n" + OptionList(w);
  }
  usage += full ? "  or:  kemro-cli --help | --version\n" : "  kemro-cli --help | --version\n";
  if (!full) return usage;
  return usage + commands + options + "\nkemro-cli COMMAND --help shows one command's usage and options.\n";
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  BinaryStandardStreams();  // a WAV file or a trace on standard output, byte for byte
#ifndef KEMRO_FILES_ONLY
  UseHamlib();
#endif
  for (const Command& c : Commands) {
    if (command != c.Words().Name) continue;
    const int status = c.Run(args);
    // Text that did not reach standard output (a full disk, a closed pipe)
    // makes the run a failure, whatever the command thought of it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "kemro-cli %s: cannot write standard output: %s\n", command.c_str(), std::strerror(errno));
    return status == 0 ? ExitRefused : status;
  }
  const bool version = command == "--version", help = command == "--help" || command == "-h";
  if ((version || help) && !args.empty()) {
    std::fprintf(stderr, "kemro-cli: %s takes no arguments, not '%s' (kemro-cli --help shows the usage)\n",
                 command.c_str(), args[0].c_str());
    return ExitBadInput;
  }
  if (version) {
    std::fputs(VersionNotice("kemro-cli").c_str(), stdout);
    return 0;
  }
  if (help) {
    std::fputs(Help(true).c_str(), stdout);
    return 0;
  }
  if (!command.empty()) {
    std::fprintf(stderr, "kemro-cli: unknown command '%s' (kemro-cli --help shows the usage)\n", command.c_str());
    return ExitBadInput;
  }
  std::fputs(Help(false).c_str(), stderr);
  return ExitBadInput;
}
