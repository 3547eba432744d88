// kemro-cli: the modem engine without a window, over WAV files or the sound card.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/decode.h"
#include "cli/encode.h"
#include "cli/live.h"
#include "cli/options.h"
#include "modem/version.h"
#include "platform/hamlib_rig.h"

namespace {
int Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "encode") return RunEncode(args);
  if (command == "decode") return RunDecode(args);
  if (command == "selftest") return RunSelftest(args);
  if (command == "send") return RunSend(args);
  if (command == "listen") return RunListen(args);
  if (command == "devices") return RunDevices(args);
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  UseHamlib();
  if (const int status = Run(command, args); status >= 0) {
    // Text that did not reach standard output (a full disk, a closed pipe)
    // makes the run a failure, whatever the command thought of it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "kemro-cli %s: cannot write standard output: %s\n", command.c_str(), std::strerror(errno));
    return status == 0 ? ExitRefused : status;
  }
  if (command == "--version") {
    std::fputs(VersionNotice("kemro-cli").c_str(), stdout);
    return 0;
  }
  if (!command.empty() && command != "--help" && command != "-h") {
    std::fprintf(stderr, "kemro-cli: unknown command '%s' (kemro-cli --help shows the usage)\n", command.c_str());
    return ExitBadInput;
  }
  std::FILE* out = command.empty() ? stderr : stdout;
  std::fprintf(out, "usage:\n  %s\n  %s\n  %s\n  %s\n  %s\n  %s\n  kemro-cli --help | --version\n", EncodeUsage.c_str(),
               DecodeUsage.c_str(), SelftestUsage.c_str(), SendUsage.c_str(), ListenUsage.c_str(), DevicesUsage.c_str());
  return out == stdout ? 0 : ExitBadInput;
}
