// Command-line words shared by the kemro-cli faces.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "audio/wave_device.h"
#include "ui/alert.h"

// Walks the words of one command; errors are collected as one message.
class ArgReader {
 public:
  explicit ArgReader(std::vector<std::string> args) : args_(std::move(args)) {}
  bool Done() const { return pos_ >= args_.size(); }
  const std::string& Next() { return args_[pos_++]; }
  // The value after an option, or nullopt (with the error set) when missing.
  std::optional<std::string> Value(const std::string& option);
  // A whole number lo..hi after an option.
  std::optional<long> Number(const std::string& option, long lo, long hi);
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }
  const std::string& Error() const { return error_; }

 private:
  std::vector<std::string> args_;
  size_t pos_ = 0;
  std::string error_;
};

// The speeds of the profiles, "1|2|4" in a usage line.
std::string SpeedChoices();

// --speed and one of the profiles' speeds into the profile index; --centre 802..1112 Hz.
void ReadSpeed(ArgReader& r, const std::string& option, size_t& index);
void ReadCentre(ArgReader& r, const std::string& option, std::optional<unsigned>& centre);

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
// Takes `option` (and its value) when it is one of the receiving options;
// false when it is none of them.
bool ReadReceiveOption(ArgReader& r, const std::string& option, ReceiveOptions& o);
// Why the options of `o` do not go together, or "".
std::string CheckReceiveOptions(const ReceiveOptions& o);
// The switches of `o` into the started engine: AFC, AutoSync, squelch.
void ApplyReceiveSwitches(const ReceiveOptions& o);

// "kemro-cli COMMAND: message" on standard error; returns ExitBadInput.
int CliFail(const char* command, const std::string& message);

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
