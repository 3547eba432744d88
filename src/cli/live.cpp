// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli send, listen and devices: the engine on the sound card through
// PortAudio, its three timers fired in real time on the main thread.
#include "cli/live.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <optional>

#include "audio/capture.h"
#include "audio/playback.h"
#include "audio/portaudio_backend.h"
#include "cli/decode.h"
#include "cli/options.h"
#include "cli/transmit.h"
#include "modem/modem_state.h"
#include "platform/regular_file.h"
#include "platform/signals.h"
#include "station/station.h"
#include "station/headless.h"
#include "station/receive_log.h"
#include "station/switching.h"
#include "tx/ptt.h"
#include "ui/form.h"

const CliCommand& SendCommand() {
  static const CliCommand command = [] {
    CliCommand c{"send",
                 "kemro-cli send [--speed " + SpeedChoices() + "] [--centre HZ] [--ptt-delay] [--cwid CALL] [--tail N] [--level DB]\n"
                 "               [--output NAME] [--ptt METHOD] (--text TEXT | --text-file FILE)",
                 "Plays on a sound card what encode writes for the same options, keying the PTT when asked to.",
                 TransmitOptionList()};
    c.Options.push_back({"output", 0, "NAME", "the output device by its name in kemro-cli devices (default: the system's)"});
    c.Options.push_back({"ptt", 0, "METHOD",
                         "serial:PATH:dtr|rts|both, hamlib:MODEL:PORT[:BAUD], rigctld:HOST:PORT or none (default)"});
    return c;
  }();
  return command;
}

const CliCommand& ListenCommand() {
  static const CliCommand command = [] {
    CliCommand c{"listen",
                 "kemro-cli listen [--speed " + SpeedChoices() +
                     "] [--centre HZ] [--afc on|off] [--autosync on|off] [--alt] [--trace]\n"
                     "                 [--squelch off|on|LEVEL] [--log DIR] [--input NAME] [--receiver described|deep]\n"
                     "kemro-cli listen --band [--band-low HZ] [--band-high HZ] [--log DIR] [--input NAME]",
                 "Prints the text decoded from a sound card's input until interrupted (SIGINT or SIGTERM).",
                 ReceiveOptionList()};
    c.Options.push_back({"log", 0, "DIR", "append the decoded text to the receive log's daily files in DIR"});
    c.Options.push_back({"input", 0, "NAME", "the input device by its name in kemro-cli devices (default: the system's)"});
    return c;
  }();
  return command;
}

const CliCommand& DevicesCommand() {
  static const CliCommand command{"devices", "kemro-cli devices",
                                  "Lists the sound devices, inputs then outputs: input|output, TAB, NAME, TAB, DESCRIPTION.",
                                  {}};
  return command;
}

namespace {
using Clock = std::chrono::steady_clock;

std::atomic<int> Interrupted{0};  // the signal that ended the run, or 0
void OnSignal(int signal) { Interrupted.store(signal); }

// A wait for the device ends at the signal. A closed terminal (SIGHUP) and
// SIGQUIT end the run as SIGTERM does, with the release first.
void CatchSignals() { HandleStopSignals(OnSignal, SignalWaits::Ended); }

// Closes whatever device is still open before the backend goes.
struct CloseDevices {
  ~CloseDevices() { ShutDownStation(); }
};

struct ListenOptions : ReceiveOptions {
  std::string LogFolder;  // empty: no receive log
  std::string Input;      // empty: the system default
};

std::optional<ListenOptions> ReadListenOptions(const CliWords& words, std::string& error) {
  ListenOptions o;
  for (const auto& [option, value] : words.Options) {
    bool known;
    error = ReadReceiveOption(*option, value, o, known);
    if (option->Name == "log") o.LogFolder = value;
    else if (option->Name == "input") o.Input = value;
    if (!error.empty()) return std::nullopt;
  }
  if (!words.Operands.empty()) error = "unexpected argument '" + words.Operands[0] + "'";
  if (error.empty()) error = CheckReceiveOptions(o);
  if (!error.empty()) return std::nullopt;
  return o;
}

// An ended over as listen --band prints it, stamped with the UTC of its
// start, and into the receive log when there is one.
void PrintBandOver(const BandOver& v, ReceiveLog* log) {
  const double ago = TheStation().Band.Seconds() - v.Start;  // s before now
  const std::time_t start = static_cast<std::time_t>(std::llround(static_cast<double>(std::time(nullptr)) - ago));
  const std::tm utc = UtcTime(start);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::fputs(BandLine(stamp, v).c_str(), stdout);
  std::fflush(stdout);
  if (log) log->BandOver(start, v.Centre, v.Speed, v.Text);
}
}  // namespace

void RunTimers(MemoryForm& form, PortAudioBackend& audio, const std::function<bool()>& done, ReceiveSleep* sleep) {
  ManualTimer* const timers[] = {&form.Timer3, &form.Timer1, &form.Timer2};  // capture, receiver, refill
  ReceiveSleep awake;
  ReceiveSleep& asleep = sleep ? *sleep : awake;
  const bool* const sleeping[] = {&asleep.Capture, &asleep.Run, nullptr};
  Clock::time_point due[3] = {};
  while (Interrupted.load() == 0 && !done()) {
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
    for (unsigned i = 0; i < 3; ++i) {
      if (!timers[i]->Enabled() || (sleeping[i] && *sleeping[i])) continue;
      if (due[i] <= Clock::now()) {
        timers[i]->Fire();
        due[i] = Clock::now() + std::chrono::milliseconds(timers[i]->Interval());
        if (sleeping[i] && *sleeping[i]) continue;  // it found nothing to do
      }
      next = std::min(next, due[i]);
    }
    if (audio.WaitForNotification(next)) std::fill(std::begin(due), std::end(due), Clock::time_point{});
    asleep.Capture = false;
    TheStation().Keying.Service();
  }
}

int RunSend(const std::vector<std::string>& args) {
  int status = 0;
  const auto words = TakeWords(SendCommand(), args, status);
  if (!words) return status;
  std::string error;
  const auto o = ReadTransmitOptions(*words, false, error);
  if (!o) return CliUsageFail(SendCommand(), error);
  std::string text;
  if (std::string why = ReadTransmitText(*o, text); !why.empty()) return CliFail("send", why);

  TheStation().ResetRecord();
  MemoryForm form;
  PortAudioBackend audio;
  CliEngineIo io(&audio);
  CloseDevices closer;
  ChosenOutputDevice = o->Output;
  CatchSignals();
  if (o->Ptt) {
    TheStation().Keying.SetMethod(*o->Ptt);
    TheStation().Keying.Open();
    if (o->Ptt->Kind != PttKind::None && !TheStation().Keying.LineOpen()) return ExitRefused;  // it has said why
  }
  SetUpTransmission(*o, text);
  if (!StartTransmission(*o)) return ExitRefused;
  if (!PlaybackBuffer(0)) return ExitRefused;  // no output: nothing would ever be played

  TransmitTail tail(*o);
  bool finished = false, lost = false;
  form.Timer2.OnTimer = [&] {
    if (EndTransmissionIfOutputLost()) lost = true;
    else if (TheStation().Record().OutDone[TheStation().Tx.OutIndex]) finished = tail.Played(TheStation().Tx.OutIndex);
  };
  // A PTT line that fails ends the transmission, as does an output that is lost.
  RunTimers(form, audio, [&] { return finished || lost || !TheStation().Transmitting(); });
  ShutDownStation();  // the release and its outcome, before the status is known
  if (Interrupted.load()) return 128 + Interrupted.load();
  // After any PTT fault (it has been said) the run did not succeed.
  return finished && !lost && !TheStation().Keying.Faulted() ? 0 : ExitRefused;
}

int RunListen(const std::vector<std::string>& args) {
  int status = 0;
  const auto words = TakeWords(ListenCommand(), args, status);
  if (!words) return status;
  std::string error;
  const auto o = ReadListenOptions(*words, error);
  if (!o) return CliUsageFail(ListenCommand(), error);

  Station& station = TheStation();
  station.ResetRecord();
  ResetReceiver(station.Main);
  MemoryForm form;
  PortAudioBackend audio;
  CliEngineIo io(&audio);
  CloseDevices closer;
  ChosenInputDevice = o->Input;
  StartEngine(o->SpeedIndex, o->Centre);
  ApplyReceiveSwitches(*o);
  std::optional<ReceiveLog> log;
  if (!o->LogFolder.empty()) {
    log.emplace(o->LogFolder);
    log->Holder = "kemro-cli listen";
    // A folder another program logs into is refused before anything is heard.
    if (const std::string why = log->TakeFolder(); !why.empty()) {
      CliFail("listen", "receive log " + why);
      return ExitRefused;
    }
  }
  // The log holds what standard output shows: the chosen receiver's text.
  if (log && !o->Deep && !o->Band) ConnectReceiveLog(*log);
  struct Unhook {
    std::optional<ReceiveLog>& log;
    ~Unhook() {
      if (log) DisconnectReceiveLog(*log);
    }
  } unhook{log};
  CatchSignals();
  station.Road.StartReceiving();  // the input failing leaves the receiver idle

  DeepReport deep(*o, log ? &*log : nullptr);
  if (o->Band)
    station.Band.Set(true, static_cast<double>(o->BandLow), static_cast<double>(o->BandHigh),
                         [&log](const BandOver& v) { PrintBandOver(v, log ? &*log : nullptr); });
  struct BandOff {
    ~BandOff() { TheStation().Band.Set(false); }
  } bandOff;
  unsigned runs = 0;
  ReceiveSleep sleep;
  form.Timer3.OnTimer = [&] {
    if (!station.Road.TakeCaptured()) {
      sleep.Capture = true;
      return;
    }
    deep.Print();
    sleep.Run = false;
  };
  form.Timer1.OnTimer = [&] {
    const unsigned done = station.Main.Runs;
    const unsigned centre = station.Centre();  // the tone analysis uses it before any AFC step
    if (!station.Road.RunReceivers()) sleep.Run = true;
    if (station.Main.Runs == done) return;
    if (o->Band) form.Memo1.Clear(), form.Memo2.Clear();  // the band's lines instead
    else ReportRun(*o, form, ++runs, centre);
  };
  RunTimers(form, audio, [] { return false; }, &sleep);
  if (o->Band) station.Band.Finish();  // the overs still going, as if they had ended
  else std::fputc('\n', stdout);
  return 0;
}

int RunDevices(const std::vector<std::string>& args) {
  int status = 0;
  const auto words = TakeWords(DevicesCommand(), args, status);
  if (!words) return status;
  if (!words->Operands.empty())
    return CliUsageFail(DevicesCommand(), "takes no arguments, not '" + words->Operands[0] + "'");
  PortAudioBackend audio;
  const std::vector<AudioDeviceName> list = audio.ListDevices();
  if (list.empty()) {
    std::fputs("kemro-cli devices: no sound device\n", stderr);
    return ExitRefused;
  }
  for (const char* way : {"input", "output"})
    for (const AudioDeviceName& d : list)
      if (way[0] == 'i' ? d.Input : d.Output) std::printf("%s\t%s\t%s\n", way, d.Name.c_str(), d.Description.c_str());
  return 0;
}
