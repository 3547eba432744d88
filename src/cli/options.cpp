// Option parsing and the headless start-up.
#include "cli/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "audio/wave_device.h"
#include "modem/modem_state.h"
#include "modem/speed.h"
#include "rx/squelch.h"
#include "ui/form.h"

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

std::optional<int> SpeedItem(long symbolsPerSecond) {
  switch (symbolsPerSecond) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return std::nullopt;
  }
}

void ReadSpeed(ArgReader& r, const std::string& option, int& item) {
  if (auto v = r.Number(option, 1, 4)) {
    if (auto i = SpeedItem(*v)) item = *i;
    else r.Fail(option + " takes 1, 2 or 4");
  }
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
}  // namespace

bool ReadReceiveOption(ArgReader& r, const std::string& option, ReceiveOptions& o) {
  if (option == "--speed") ReadSpeed(r, option, o.SpeedItem);
  else if (option == "--centre") ReadCentre(r, option, o.Centre);
  else if (option == "--afc") ReadSwitch(r, option, o.AfcOn);
  else if (option == "--autosync") ReadSwitch(r, option, o.AutoSyncOn);
  else if (option == "--alt") o.Alt = true;
  else if (option == "--trace") o.Trace = true;
  else if (option == "--squelch") ReadSquelch(r, option, o.SquelchLevel);
  else return false;
  return true;
}

void ApplyReceiveSwitches(const ReceiveOptions& o) {
  ModemState.AfcOn = o.AfcOn;
  ModemState.AutoSyncOn = o.AutoSyncOn;
  Squelch.On = o.SquelchLevel > 0;
  if (Squelch.On) Squelch.Level = o.SquelchLevel;
}

int CliFail(const char* command, const std::string& message) {
  std::fprintf(stderr, "kemro-cli %s: %s\n", command, message.c_str());
  return ExitBadInput;
}

void StartHeadlessModem(int speedItem, std::optional<unsigned> centre) {
  Ui.RadioGroup3->SetItemIndex(speedItem);
  StartModem();
  if (centre) SetCentreFrequency(*centre);
}

CliEngineIo::CliEngineIo(AudioBackend* backend)
    : previousBackend_(SetAudioBackend(backend)),
      previousAlert_(SetAlertFunction(
          [](const std::string&, const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); })) {}

CliEngineIo::~CliEngineIo() {
  SetAudioBackend(previousBackend_);
  SetAlertFunction(previousAlert_);
}
