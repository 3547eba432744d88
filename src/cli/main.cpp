// kemro-cli: the modem engine without a window, over WAV files or the sound card.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/decode.h"
#include "cli/encode.h"
#include "cli/live.h"
#include "cli/options.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "encode") return RunEncode(args);
  if (command == "decode") return RunDecode(args);
  if (command == "selftest") return RunSelftest(args);
  if (command == "send") return RunSend(args);
  if (command == "listen") return RunListen(args);
  std::FILE* out = command == "--help" || command == "-h" ? stdout : stderr;
  std::fprintf(out, "usage:\n  %s\n  %s\n  %s\n  %s\n  %s\n", EncodeUsage.c_str(), DecodeUsage.c_str(),
               SelftestUsage.c_str(), SendUsage.c_str(), ListenUsage.c_str());
  if (out == stdout) return 0;
  if (!command.empty()) std::fprintf(stderr, "kemro-cli: unknown command '%s'\n", command.c_str());
  return ExitBadInput;
}
