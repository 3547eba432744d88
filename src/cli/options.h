// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line words shared by the kemro-cli faces: each command's options as
// a table, parsed with getopt_long and printed as its help.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/wave_device.h"
#include "ui/alert.h"

// One option of a command. Every command also takes -h and --help.
struct CliOption {
  std::string Name;   // the long name without "--"
  char Short = 0;     // the one-letter name, 0 for none
  std::string Value;  // the value's name in the help ("HZ"), empty for a switch
  std::string Help;   // one line
};

struct CliCommand {
  std::string Name;     // "decode"
  std::string Usage;    // "kemro-cli decode [...] IN", lines of the usage
  std::string Summary;  // what the command does, one line
  std::vector<CliOption> Options;
};

// A command's words as getopt_long split them: the options in the order
// given, each with its value ("" for a switch), and the operands.
struct CliWords {
  std::vector<std::pair<const CliOption*, std::string>> Options;
  std::vector<std::string> Operands;
  bool Help = false;  // -h or --help: the caller prints CommandHelp and exits 0
};
// nullopt with `error` set when a word is unknown, a value is missing or a
// switch was given one. "--opt=value" and "--opt value" are the same;
// after "--" every word is an operand.
std::optional<CliWords> SplitWords(const CliCommand& command, const std::vector<std::string>& args, std::string& error);

// The command's words, or nullopt when the run ends here: after its help on
// standard output (`status` 0) or a bad word's message (ExitBadInput).
std::optional<CliWords> TakeWords(const CliCommand& command, const std::vector<std::string>& args, int& status);

// The usage, the summary and the options, one a line, for --help.
std::string CommandHelp(const CliCommand& command);
// The options alone, as CommandHelp lists them.
std::string OptionList(const CliCommand& command);

// The speeds of the profiles, "1|2|4" in a usage line.
std::string SpeedChoices();

// The value checks; each returns "" or the message naming option and value.
std::string ReadNumber(const std::string& option, const std::string& text, long lo, long hi, long& v);
// --speed and one of the profiles' speeds into the profile index; --centre 802..1112 Hz.
std::string ReadSpeed(const std::string& option, const std::string& text, size_t& index);
std::string ReadCentre(const std::string& option, const std::string& text, std::optional<unsigned>& centre);

// --speed and --centre, which every command on the air takes.
std::vector<CliOption> SpeedAndCentreOptions();

// The options of the receiving faces (decode, listen).
struct ReceiveOptions {
  size_t SpeedIndex = 1;  // 2 symbols/s
  std::optional<unsigned> Centre;
  bool AfcOn = true, AutoSyncOn = true, Alt = false, Trace = false;
  int SquelchLevel = 0;  // dB; 0 = off
  bool Deep = false;  // --receiver deep: the deep receiver's text and trace instead of the described one's
  // --band: every signal in BandLow..BandHigh Hz (--band-low, --band-high), a line an over, instead of one receiver's text.
  bool Band = false;
  long BandLow = 300, BandHigh = 2700;
};
std::vector<CliOption> ReceiveOptionList();
// Takes `option` with its value when it is one of ReceiveOptionList; returns
// "" or the message; `known` is false when it is none of them.
std::string ReadReceiveOption(const CliOption& option, const std::string& value, ReceiveOptions& o, bool& known);
// Why the options of `o` do not go together, or "".
std::string CheckReceiveOptions(const ReceiveOptions& o);
// The switches of `o` into the started engine: AFC, AutoSync, squelch.
void ApplyReceiveSwitches(const ReceiveOptions& o);

// "kemro-cli COMMAND: message" on standard error; returns ExitBadInput.
int CliFail(const char* command, const std::string& message);
// The same for a bad word, pointing at the help.
int CliUsageFail(const CliCommand& command, const std::string& message);

// While alive, the engine opens its devices on `backend` and its warnings go
// to standard error, one line each; both are given back afterwards.
class CliEngineIo {
 public:
  explicit CliEngineIo(AudioBackend* backend);
  ~CliEngineIo();
  CliEngineIo(const CliEngineIo&) = delete;
  CliEngineIo& operator=(const CliEngineIo&) = delete;

 private:
  AudioBackend* previousBackend_;
  AlertFunction previousAlert_;
};

constexpr int ExitRefused = 1;  // the engine refused (e.g. "NOCALL")
constexpr int ExitBadInput = 2;
