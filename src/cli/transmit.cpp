// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the transmitting faces and the transmission they share: the
// text waits in the type-ahead box, Tx ON primes playback, and each played
// buffer is refilled until the tail of idle buffers has been played.
#include "cli/transmit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/playback.h"
#include "cli/options.h"
#include "modem/modem_state.h"
#include "station/headless.h"
#include "station/macros.h"
#include "station/station.h"
#include "station/switching.h"
#include "tx/cw_id.h"
#include "tx/transmitter.h"
#include "ui/form.h"

namespace {
// The text as typing enters it into the type-ahead box: a..z become A..Z.
std::string AsTyped(std::string text) {
  for (char& c : text) UpperCaseKey(c);
  return text;
}

bool NothingLeftToSend() {
  return Ui.Memo4->Length() == 0 && TheStation().Tx.QueueCount == 0 && !TheStation().Record().CwIdOn;
}

// 1 MiB: three days of sending at 4 symbols/s, and little memory.
constexpr size_t TextFileMax = 1 << 20;  // bytes

// The file's bytes ("-": standard input's); returns "" or why they cannot be
// had. A FIFO is read as it comes; whatever the file, no more than
// TextFileMax + 1 bytes are read.
std::string ReadFile(const std::string& path, std::string& text) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rbe");
  if (!f) return "cannot read " + path + ": " + std::strerror(errno);
  char block[4096];
  size_t n;
  while (text.size() <= TextFileMax && (n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  const int why = std::ferror(f) ? errno : 0;
  if (!standardInput) std::fclose(f);
  if (why != 0) return "cannot read " + name + ": " + std::strerror(why);
  if (text.size() > TextFileMax) return name + " holds more than 1 MiB of text, the most the transmitter takes";
  return "";
}
}  // namespace

std::vector<CliOption> TransmitOptionList() {
  std::vector<CliOption> list = SpeedAndCentreOptions();
  const std::vector<CliOption> more = {
      {"ptt-delay", 0, "", "one symbol of silence first (Set Up's PTT delay ON)"},
      {"cwid", 0, "CALL", "the call sign in Morse first (1 to " + std::to_string(CallSignMax) + " characters)"},
      {"tail", 0, "N", "idle buffers played after the text, 1 to 1000000 (default 4)"},
      {"level", 0, "DB", "the transmit level, -30 to 0 dB (default 0: the samples as synthesised)"},
      {"text", 0, "TEXT", "the text to send"},
      {"text-file", 0, "FILE", "the text to send from a file, - for standard input (at most 1 MiB)"},
  };
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

std::optional<TransmitOptions> ReadTransmitOptions(const CliWords& words, bool withOutput, std::string& error) {
  TransmitOptions o;
  for (const auto& [option, v] : words.Options) {
    const std::string a = option->Name.empty() ? std::string("-") + option->Short : "--" + option->Name;
    const std::string& n = option->Name;
    if (n == "speed") {
      error = ReadSpeed(a, v, o.SpeedIndex);
    } else if (n == "centre") {
      error = ReadCentre(a, v, o.Centre);
    } else if (n == "ptt-delay") {
      o.PttDelay = true;
    } else if (n == "cwid") {
      o.Call = v;
      if (v.empty() || v.size() > CallSignMax) error = "--cwid takes a call sign of 1 to 14 characters";
    } else if (n == "tail") {
      long tail;
      error = ReadNumber(a, v, 1, 1000000, tail);
      o.Tail = static_cast<unsigned>(tail);
    } else if (n == "level") {
      long level;
      error = ReadNumber(a, v, TxLevelMin, TxLevelMax, level);
      o.Level = static_cast<int>(level);
    } else if (n == "text") {
      o.Text = v;
    } else if (n == "text-file") {
      o.TextFile = v;
    } else if (option->Short == 'o') {
      o.Out = v;
    } else if (n == "output") {
      o.Output = v;
    } else if (n == "ptt") {
      o.Ptt = ParsePttMethod(v);
      if (!o.Ptt || o.Ptt->Kind == PttKind::SetUp)
        error = "--ptt takes serial:PATH:dtr|rts|both, hamlib:MODEL:PORT[:BAUD], rigctld:HOST:PORT or none, not '" + v +
                "'";
    }
    if (!error.empty()) return std::nullopt;
  }
  if (!words.Operands.empty()) error = "unexpected argument '" + words.Operands[0] + "'";
  else if (o.Text.has_value() == o.TextFile.has_value()) error = "give exactly one of --text and --text-file";
  else if (withOutput && o.Out.empty()) error = "-o OUT.wav is required";
  if (!error.empty()) return std::nullopt;
  return o;
}

std::string ReadTransmitText(const TransmitOptions& o, std::string& text) {
  if (o.Text) {
    text = *o.Text;
    return "";
  }
  return ReadFile(*o.TextFile, text);
}

void SetUpTransmission(const TransmitOptions& o, const std::string& text) {
  ModemStateRecord& m = TheStation().Record();
  std::strcpy(m.PttDelay, o.PttDelay ? "ON" : "NONE");
  // The call sign is typed as the text is: a..z become A..Z.
  if (o.Call) std::strcpy(m.MyCall, AsTyped(*o.Call).c_str());
  StartEngine(o.SpeedIndex, o.Centre);
  SetPlaybackLevel(o.Level);
  Ui.Memo4->Insert(AsTyped(text));
}

bool StartTransmission(const TransmitOptions& o) {
  Button1Click();  // Tx ON: queue emptied, both buffers primed
  if (!o.Call) return true;
  ModemStateRecord& m = TheStation().Record();
  StartCwId(m);
  return m.CwIdOn;
}

TransmitTail::TransmitTail(const TransmitOptions& o) : want_(o.Tail) {
  const bool primedSettled = NothingLeftToSend();
  settled_[0] = primedSettled && !o.PttDelay;
  settled_[1] = primedSettled;
}

bool TransmitTail::Played(unsigned b) {
  ++played_;
  count_ = settled_[b] ? count_ + 1 : 0;
  if (count_ >= want_ && played_ >= 2) return true;
  const bool idle = TheStation().Tx.NextSource() == TxSource::Idle;
  TheStation().RefillTransmit();  // refills buffer b
  settled_[b] = idle && NothingLeftToSend();
  return false;
}
