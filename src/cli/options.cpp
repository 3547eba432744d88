// SPDX-License-Identifier: GPL-3.0-or-later
// Option parsing (getopt_long over each command's table), the help it
// prints, the value checks and the headless start-up.
#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "audio/wave_device.h"
#include "modem/speed.h"
#include "rx/squelch.h"
#include "station/station.h"

namespace {
// getopt_long's value for option i of a table; below it, the one-letter names.
constexpr int FirstLong = 256;

// An option that has both names is spelled by its long one in messages, even when the user typed
// the letter.
std::string Spelling(const CliOption& o) { return o.Name.empty() ? std::string("-") + o.Short : "--" + o.Name; }
}  // namespace

// Turns the command's option table into getopt_long's two tables, then walks the words once. Long
// option i comes back as 256 + i, above every letter's code, so one integer tells which entry was
// met. The result points into `command.Options`, so the command must outlive it. On nullopt,
// `error` says why.
std::optional<CliWords> SplitWords(const CliCommand& command, const std::vector<std::string>& args, std::string& error) {
  const std::vector<CliOption>& table = command.Options;
  // The entries borrow the names' characters from `table`, which must stay unchanged while parsing
  // runs.
  std::vector<option> longs;
  std::string shorts = ":h";  // ':' first: a missing value is told apart from an unknown option
  for (size_t i = 0; i < table.size(); ++i) {
    // An option with no value name is a switch.
    const int kind = table[i].Value.empty() ? no_argument : required_argument;
    if (!table[i].Name.empty()) longs.push_back({table[i].Name.c_str(), kind, nullptr, FirstLong + static_cast<int>(i)});
    if (table[i].Short) shorts += std::string(1, table[i].Short) + (kind == required_argument ? ":" : "");
  }
  // Help is in no command's own table; giving the long form the value 'h' brings --help and -h to
  // the same branch below.
  longs.push_back({"help", no_argument, nullptr, 'h'});
  // getopt_long finds the end of the table by this all-zero entry.
  longs.push_back({});
  // Maps a getopt value back to its table entry: 258 gives table[2], while a letter is looked up
  // by its short name. Null means that no entry has it.
  const auto find = [&table](int value) -> const CliOption* {
    if (value >= FirstLong) return &table[static_cast<size_t>(value - FirstLong)];
    for (const CliOption& o : table)
      if (o.Short == value) return &o;
    return nullptr;
  };

  // A copy, because getopt_long wants writable pointers and reorders them. The first word stands
  // where a program name would and is not parsed. `argv` points into these strings, so `words`
  // must not change once it is built.
  std::vector<std::string> words = args;
  words.insert(words.begin(), "kemro-cli " + command.Name);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CliWords out;
  optind = 0;  // glibc: start afresh
  opterr = 0;  // the messages are ours
  for (int c; (c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr)) != -1;) {
    // Help wins over whatever follows it, which is left unread; a mistake before it has already
    // ended the loop.
    if (c == 'h') {
      out.Help = true;
      return out;
    }
    if (c == ':') {
      const CliOption* o = find(optopt);
      error = (o ? Spelling(*o) : std::string(argv[optind - 1])) + " needs a value";
      return std::nullopt;
    }
    // `optopt` separates the cases: zero for an unknown long name, the letter for an unknown short
    // one, and a known option's value when a switch was written with "=value".
    if (c == '?') {
      const CliOption* o = optopt ? find(optopt) : nullptr;
      // The letter comes from `optopt` because it may sit inside a cluster such as -xy; an unknown
      // long name is the word getopt has just passed.
      std::string word = optopt && !o ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
      if (o) {  // a switch given a value
        error = Spelling(*o) + " takes no value";
      } else {
        // Only the name is at fault, so "--foo=3" is reported as '--foo'.
        if (const size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) word.resize(eq);
        error = "unknown option '" + word + "'";
      }
      return std::nullopt;
    }
    // Kept in command-line order, repeats included, so a reader that assigns as it goes lets the
    // last one win. A switch has no `optarg` and gets an empty value.
    out.Options.emplace_back(find(c), optarg ? optarg : "");
  }
  for (int i = optind; i < argc; ++i) out.Operands.emplace_back(argv[i]);
  return out;
}

// The front door for a command: on nullopt everything has been printed and the caller returns
// `status` at once, 0 after help or ExitBadInput after a mistake. On success `status` is left
// alone.
std::optional<CliWords> TakeWords(const CliCommand& command, const std::vector<std::string>& args, int& status) {
  std::string error;
  std::optional<CliWords> words = SplitWords(command, args, error);
  if (!words) {
    status = CliUsageFail(command, error);
    return std::nullopt;
  }
  if (words->Help) {
    std::fputs(CommandHelp(command).c_str(), stdout);
    status = 0;
    return std::nullopt;
  }
  return words;
}

std::string OptionList(const CliCommand& command) {
  std::vector<CliOption> all = command.Options;
  all.push_back({"help", 'h', "", "this text"});
  std::string list;
  for (const CliOption& o : all) {
    // Four columns stand in for a missing letter, so long names line up: "  -o, --" and "      --"
    // are both eight wide.
    std::string left = o.Short ? std::string("  -") + o.Short : "    ";
    if (!o.Name.empty()) left += (o.Short ? ", --" : "  --") + o.Name + (o.Value.empty() ? "" : "=" + o.Value);
    else if (!o.Value.empty()) left += " " + o.Value;
    // Help starts at column 28, or two spaces after a longer left part: 30 characters are padded
    // to 32.
    left.resize(std::max<size_t>(left.size() + 2, 28), ' ');
    list += left + o.Help + "\n";
  }
  return list;
}

std::string CommandHelp(const CliCommand& command) {
  std::string usage;
  // Seven spaces match the width of "usage: ", so later lines start under the first.
  for (char c : command.Usage) usage += c == '\n' ? std::string("\n       ") : std::string(1, c);
  return "usage: " + usage + "\n" + command.Summary + "\n\nOptions:\n" + OptionList(command);
}

std::string SpeedChoices() {
  std::string words;
  for (const SpeedProfile& p : SpeedProfiles) words += (words.empty() ? "" : "|") + std::to_string(p.SpeedFactor);
  return words;
}

// Both bounds are allowed. `v` is written even when the text is refused, so a caller must look at
// the returned message before using it.
std::string ReadNumber(const std::string& option, const std::string& text, long lo, long hi, long& v) {
  errno = 0;
  char* end = nullptr;
  v = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since `end` then rests on the terminator as after a good
  // number. "12x" stops at the x, and a number too big for a long sets errno, which is why it is
  // cleared first.
  if (text.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
    return option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
           text + "'";
  return "";
}

// Checks the range first, then membership: with speeds 1, 2 and 4, "9" gets the range message and
// "3" the list of speeds. `index` changes only on success.
std::string ReadSpeed(const std::string& option, const std::string& text, size_t& index) {
  // The profiles run from the slowest to the fastest.
  const unsigned slowest = SpeedProfiles[0].SpeedFactor, fastest = SpeedProfiles[SpeedCount - 1].SpeedFactor;
  long v;
  if (std::string why = ReadNumber(option, text, slowest, fastest, v); !why.empty()) return why;
  if (const int i = SpeedIndex(static_cast<unsigned>(v)); i >= 0) {
    index = static_cast<size_t>(i);
    return "";
  }
  std::string words;  // "1, 2 or 4"
  for (size_t i = 0; i < SpeedCount; ++i)
    words += (i == 0 ? "" : i + 1 == SpeedCount ? " or " : ", ") + std::to_string(SpeedProfiles[i].SpeedFactor);
  return option + " takes " + words;
}

// `centre` is assigned only for a good value, so an empty one still means that none was given.
std::string ReadCentre(const std::string& option, const std::string& text, std::optional<unsigned>& centre) {
  long v;
  std::string why = ReadNumber(option, text, LowestCentre, HighestCentre, v);
  if (why.empty()) centre = static_cast<unsigned>(v);
  return why;
}

// The range in the help is written out, while ReadCentre checks LowestCentre to HighestCentre;
// change them together.
std::vector<CliOption> SpeedAndCentreOptions() {
  return {{"speed", 0, SpeedChoices(), "symbols per second (default 2)"},
          {"centre", 0, "HZ", "the centre frequency, 802 to 1112 Hz (default 1000)"}};
}

namespace {
std::string ReadSwitch(const std::string& option, const std::string& v, bool& on) {
  if (v != "on" && v != "off") return option + " takes on or off, not '" + v + "'";
  on = v == "on";
  return "";
}

// off, on (the default level) or a level in dB.
std::string ReadSquelch(const std::string& option, const std::string& v, int& level) {
  // Parsed before the words are compared, which does no harm as "off" and "on" are tested first.
  // Overflow needs no errno check: strtol clamps, and the range test refuses the result.
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // Level 0 is how off is stored; ApplyReceiveSwitches turns the squelch on only above it.
  if (v == "off") level = 0;
  else if (v == "on") level = SquelchDefaultLevel;
  else if (!v.empty() && *end == '\0' && n >= SquelchMinLevel && n <= SquelchMaxLevel) level = static_cast<int>(n);
  else
    return option + " takes off, on or a level from " + std::to_string(SquelchMinLevel) + " to " +
           std::to_string(SquelchMaxLevel) + " dB, not '" + v + "'";
  return "";
}

std::string ReadReceiver(const std::string& option, const std::string& v, bool& deep) {
  if (v != "described" && v != "deep") return option + " takes described or deep, not '" + v + "'";
  deep = v == "deep";
  return "";
}
}  // namespace

// Each entry needs its branch in ReadReceiveOption, which matches by name; the order here is the
// order in the help.
std::vector<CliOption> ReceiveOptionList() {
  std::vector<CliOption> list = SpeedAndCentreOptions();
  const std::vector<CliOption> more = {
      {"afc", 0, "on|off", "the automatic frequency control (default on)"},
      {"autosync", 0, "on|off", "the automatic symbol timing (default on)"},
      {"alt", 0, "", "print the alternative pane's text instead of the main pane's"},
      {"trace", 0, "", "one line per receiver run (or deep symbol) on standard error"},
      {"squelch", 0, "off|on|LEVEL",
       "off (default), on (" + std::to_string(SquelchDefaultLevel) + " dB) or a level from " +
           std::to_string(SquelchMinLevel) + " to " + std::to_string(SquelchMaxLevel) + " dB"},
      {"receiver", 0, "described|deep", "whose text is printed: the standard receiver's (default) or the deep one's"},
      {"band", 0, "", "every signal from 300 to 2700 Hz at every speed: a line an over (start, centre, speed, SNR, text)"},
      {"band-low", 0, "HZ", "--band searches from HZ, 300 to 2700 (default 300)"},
      {"band-high", 0, "HZ", "--band searches up to HZ, 300 to 2700 (default 2700)"},
  };
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

// An empty result with `known` false is no error: the option belongs to the command itself, as
// listen's --log does. Rules between options wait for CheckReceiveOptions, since they may come in
// any order.
std::string ReadReceiveOption(const CliOption& option, const std::string& value, ReceiveOptions& o, bool& known) {
  const std::string& n = option.Name;
  const std::string word = "--" + n;
  known = true;
  if (n == "speed") return ReadSpeed(word, value, o.SpeedIndex);
  if (n == "centre") return ReadCentre(word, value, o.Centre);
  if (n == "afc") return ReadSwitch(word, value, o.AfcOn);
  if (n == "autosync") return ReadSwitch(word, value, o.AutoSyncOn);
  if (n == "alt") o.Alt = true;
  else if (n == "trace") o.Trace = true;
  else if (n == "squelch") return ReadSquelch(word, value, o.SquelchLevel);
  else if (n == "receiver") return ReadReceiver(word, value, o.Deep);
  else if (n == "band") o.Band = true;
  else if (n == "band-low") return ReadNumber(word, value, 300, 2700, o.BandLow);
  else if (n == "band-high") return ReadNumber(word, value, 300, 2700, o.BandHigh);
  else known = false;
  return "";
}

std::string CheckReceiveOptions(const ReceiveOptions& o) {
  // Nothing records whether a bound was given, so one counts as given when it differs from its
  // default.
  if (!o.Band && (o.BandLow != 300 || o.BandHigh != 2700)) return "--band-low and --band-high narrow --band";
  if (o.Band && o.Deep) return "--band runs deep receivers of its own: not with --receiver deep";
  // Equal bounds are refused too, as they leave no width to search.
  if (o.BandLow >= o.BandHigh)
    return "--band-low " + std::to_string(o.BandLow) + " is not below --band-high " + std::to_string(o.BandHigh);
  return "";
}

void ApplyReceiveSwitches(const ReceiveOptions& o) {
  TheStation().Main.AfcOn = o.AfcOn;
  TheStation().Main.AutoSyncOn = o.AutoSyncOn;
  SetSquelch(TheStation().Main, o.SquelchLevel > 0, o.SquelchLevel);
}

// Returns ExitBadInput so that a caller can report and leave in one statement; one that needs
// another status ignores the result.
int CliFail(const char* command, const std::string& message) {
  std::fprintf(stderr, "kemro-cli %s: %s\n", command, message.c_str());
  return ExitBadInput;
}

int CliUsageFail(const CliCommand& command, const std::string& message) {
  return CliFail(command.Name.c_str(), message + " (kemro-cli --help shows the usage)");
}

// Installs the backend and sends the engine's alerts to standard error, keeping what was there
// before. The backend must outlive this object, so callers declare it first.
CliEngineIo::CliEngineIo(AudioBackend* backend)
    : previousBackend_(SetAudioBackend(backend)),
      previousAlert_(SetAlertFunction(
          [](const std::string&, const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); })) {}

// Puts back what the constructor replaced, so nested objects must end in reverse order, as locals
// do.
CliEngineIo::~CliEngineIo() {
  SetAudioBackend(previousBackend_);
  SetAlertFunction(previousAlert_);
}
