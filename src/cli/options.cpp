// Option parsing and the headless start-up.
#include "cli/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "audio/wave_device.h"
#include "modem/speed.h"
#include "rx/squelch.h"
#include "station/receiving.h"

std::optional<std::string> ArgReader::Value(const std::string& option) {
  if (Done()) {
    Fail(option + " needs a value");
    return std::nullopt;
  }
  return Next();
}

std::optional<long> ArgReader::Number(const std::string& option, long lo, long hi) {
  auto text = Value(option);
  if (!text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || errno != 0 || v < lo || v > hi) {
    Fail(option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
         *text + "'");
    return std::nullopt;
  }
  return v;
}

std::string SpeedChoices() {
  std::string words;
  for (const SpeedProfile& p : SpeedProfiles) words += (words.empty() ? "" : "|") + std::to_string(p.SpeedFactor);
  return words;
}

void ReadSpeed(ArgReader& r, const std::string& option, size_t& index) {
  // The profiles run from the slowest to the fastest.
  const unsigned slowest = SpeedProfiles[0].SpeedFactor, fastest = SpeedProfiles[SpeedCount - 1].SpeedFactor;
  const auto v = r.Number(option, slowest, fastest);
  if (!v) return;
  if (const int i = SpeedIndex(static_cast<unsigned>(*v)); i >= 0) {
    index = static_cast<size_t>(i);
    return;
  }
  std::string words;  // "1, 2 or 4"
  for (size_t i = 0; i < SpeedCount; ++i)
    words += (i == 0 ? "" : i + 1 == SpeedCount ? " or " : ", ") + std::to_string(SpeedProfiles[i].SpeedFactor);
  r.Fail(option + " takes " + words);
}

void ReadCentre(ArgReader& r, const std::string& option, std::optional<unsigned>& centre) {
  if (auto v = r.Number(option, 802, 1112)) centre = static_cast<unsigned>(*v);
}

namespace {
void ReadSwitch(ArgReader& r, const std::string& option, bool& on) {
  const auto v = r.Value(option);
  if (!v) return;
  if (*v == "on" || *v == "off") on = *v == "on";
  else r.Fail(option + " takes on or off, not '" + *v + "'");
}

// off, on (the default level) or a level in dB.
void ReadSquelch(ArgReader& r, const std::string& option, int& level) {
  const auto v = r.Value(option);
  if (!v) return;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  if (*v == "off") level = 0;
  else if (*v == "on") level = SquelchDefaultLevel;
  else if (!v->empty() && *end == '\0' && n >= SquelchMinLevel && n <= SquelchMaxLevel) level = static_cast<int>(n);
  else
    r.Fail(option + " takes off, on or a level from " + std::to_string(SquelchMinLevel) + " to " +
           std::to_string(SquelchMaxLevel) + " dB, not '" + *v + "'");
}

void ReadReceiver(ArgReader& r, const std::string& option, bool& deep) {
  const auto v = r.Value(option);
  if (!v) return;
  if (*v == "described" || *v == "deep") deep = *v == "deep";
  else r.Fail(option + " takes described or deep, not '" + *v + "'");
}
}  // namespace

bool ReadReceiveOption(ArgReader& r, const std::string& option, ReceiveOptions& o) {
  if (option == "--speed") ReadSpeed(r, option, o.SpeedIndex);
  else if (option == "--centre") ReadCentre(r, option, o.Centre);
  else if (option == "--afc") ReadSwitch(r, option, o.AfcOn);
  else if (option == "--autosync") ReadSwitch(r, option, o.AutoSyncOn);
  else if (option == "--alt") o.Alt = true;
  else if (option == "--trace") o.Trace = true;
  else if (option == "--squelch") ReadSquelch(r, option, o.SquelchLevel);
  else if (option == "--receiver") ReadReceiver(r, option, o.Deep);
  else if (option == "--band") o.Band = true;
  else if (option == "--band-low") o.BandLow = r.Number(option, 300, 2700).value_or(o.BandLow);
  else if (option == "--band-high") o.BandHigh = r.Number(option, 300, 2700).value_or(o.BandHigh);
  else return false;
  return true;
}

std::string CheckReceiveOptions(const ReceiveOptions& o) {
  if (!o.Band && (o.BandLow != 300 || o.BandHigh != 2700)) return "--band-low and --band-high narrow --band";
  if (o.Band && o.Deep) return "--band runs deep receivers of its own: not with --receiver deep";
  if (o.BandLow >= o.BandHigh)
    return "--band-low " + std::to_string(o.BandLow) + " is not below --band-high " + std::to_string(o.BandHigh);
  return "";
}

void ApplyReceiveSwitches(const ReceiveOptions& o) {
  MainReceiver.AfcOn = o.AfcOn;
  MainReceiver.AutoSyncOn = o.AutoSyncOn;
  SetSquelch(MainReceiver, o.SquelchLevel > 0, o.SquelchLevel);
}

int CliFail(const char* command, const std::string& message) {
  std::fprintf(stderr, "kemro-cli %s: %s\n", command, message.c_str());
  return ExitBadInput;
}

CliEngineIo::CliEngineIo(AudioBackend* backend)
    : previousBackend_(SetAudioBackend(backend)),
      previousAlert_(SetAlertFunction(
          [](const std::string&, const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); })) {}

CliEngineIo::~CliEngineIo() {
  SetAudioBackend(previousBackend_);
  SetAlertFunction(previousAlert_);
}
