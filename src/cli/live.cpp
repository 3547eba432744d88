// kemro-cli send, listen and devices: the engine on the sound card through
// PortAudio, its three timers fired in real time on the main thread.
#include "cli/live.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "station/deep.h"
#include "station/headless.h"
#include "station/receive_log.h"
#include "station/receiving.h"
#include "station/switching.h"
#include "tx/ptt.h"
#include "ui/form.h"

const std::string SendUsage =
    "kemro-cli send [--speed " + SpeedChoices() + "] [--centre HZ] [--ptt-delay] [--cwid CALL] [--tail N] [--level DB]\n"
    "               [--output NAME] [--ptt METHOD] (--text TEXT | --text-file FILE)";
const std::string ListenUsage =
    "kemro-cli listen [--speed " + SpeedChoices() + "] [--centre HZ] [--afc on|off] [--autosync on|off] [--alt] [--trace]\n"
    "                 [--squelch off|on|LEVEL] [--log DIR] [--input NAME] [--receiver described|deep]";
const std::string DevicesUsage = "kemro-cli devices";

namespace {
using Clock = std::chrono::steady_clock;

std::atomic<int> Interrupted{0};  // the signal that ended the run, or 0
void OnSignal(int signal) { Interrupted.store(signal); }

// Without SA_RESTART, so that a wait for the device ends at the signal.
void CatchSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// Closes whatever device is still open before the backend goes.
struct CloseDevices {
  ~CloseDevices() { ShutDownStation(); }
};

struct ListenOptions : ReceiveOptions {
  std::string LogFolder;  // empty: no receive log
  std::string Input;      // empty: the system default
};

std::optional<ListenOptions> ParseListen(const std::vector<std::string>& args, std::string& error) {
  ListenOptions o;
  ArgReader r(args);
  while (!r.Done() && r.Error().empty()) {
    const std::string a = r.Next();
    if (ReadReceiveOption(r, a, o)) continue;
    if (a == "--log") {
      if (auto v = r.Value(a)) o.LogFolder = *v;
    } else if (a == "--input") {
      if (auto v = r.Value(a)) o.Input = *v;
    } else {
      r.Fail("unknown option '" + a + "'");
    }
  }
  error = r.Error();
  if (!error.empty()) return std::nullopt;
  return o;
}
}  // namespace

void RunTimers(MemoryForm& form, PortAudioBackend& audio, const std::function<bool()>& done) {
  ManualTimer* const timers[] = {&form.Timer3, &form.Timer1, &form.Timer2};  // capture, receiver, refill
  Clock::time_point due[3] = {};
  while (Interrupted.load() == 0 && !done()) {
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
    for (unsigned i = 0; i < 3; ++i) {
      if (!timers[i]->Enabled()) continue;
      if (due[i] <= Clock::now()) {
        timers[i]->Fire();
        due[i] = Clock::now() + std::chrono::milliseconds(timers[i]->Interval());
      }
      next = std::min(next, due[i]);
    }
    if (audio.WaitForNotification(next)) std::fill(std::begin(due), std::end(due), Clock::time_point{});
    ServicePtt();
  }
}

int RunSend(const std::vector<std::string>& args) {
  std::string error;
  const auto o = ParseTransmitOptions(args, false, error);
  if (!o) return CliFail("send", error + " (kemro-cli --help shows the usage)");
  std::string text;
  if (std::string why = ReadTransmitText(*o, text); !why.empty()) return CliFail("send", why);

  ResetModemState();
  MemoryForm form;
  PortAudioBackend audio;
  CliEngineIo io(&audio);
  CloseDevices closer;
  ChosenOutputDevice = o->Output;
  if (o->Ptt) {
    SetPttMethod(*o->Ptt);
    OpenPtt();
    if (o->Ptt->Kind != PttKind::None && !PttLineOpen()) return ExitRefused;  // it has said why
  }
  SetUpTransmission(*o, text);
  CatchSignals();
  if (!StartTransmission(*o)) return ExitRefused;
  if (!PlaybackBuffer(0)) return ExitRefused;  // no output: nothing would ever be played

  TransmitTail tail(*o);
  bool finished = false, lost = false;
  form.Timer2.OnTimer = [&] {
    if (EndTransmissionIfOutputLost()) lost = true;
    else if (ModemState.OutDone[ModemState.OutIndex]) finished = tail.Played(ModemState.OutIndex);
  };
  // A PTT line that fails ends the transmission, as does an output that is lost.
  RunTimers(form, audio, [&] { return finished || lost || !ModemState.Transmitting; });
  if (lost) return ExitRefused;
  if (finished) return 0;
  return Interrupted.load() ? 128 + Interrupted.load() : ExitRefused;
}

int RunListen(const std::vector<std::string>& args) {
  std::string error;
  const auto o = ParseListen(args, error);
  if (!o) return CliFail("listen", error + " (kemro-cli --help shows the usage)");

  ResetModemState();
  ResetReceiver(MainReceiver);
  MemoryForm form;
  PortAudioBackend audio;
  CliEngineIo io(&audio);
  CloseDevices closer;
  ChosenInputDevice = o->Input;
  StartEngine(o->SpeedIndex, o->Centre);
  ApplyReceiveSwitches(*o);
  std::optional<ReceiveLog> log;
  if (!o->LogFolder.empty()) log.emplace(o->LogFolder);
  // The log holds what standard output shows: the chosen receiver's text.
  ConnectReceiveLog(log && !o->Deep ? &*log : nullptr);
  struct Unhook {
    ~Unhook() { ConnectReceiveLog(nullptr); }
  } unhook;
  CatchSignals();
  StartCapture(ModemState.SampleRate);  // the input failing leaves the receiver idle
  ModemState.CaptureRunning = true;

  DeepReport deep(*o, log ? &*log : nullptr);
  unsigned runs = 0;
  form.Timer3.OnTimer = [&deep] {
    Timer3Timer();
    FeedDeepReceiver();
    deep.Print();
  };
  form.Timer1.OnTimer = [&] {
    const unsigned used = ModemState.BlocksUsed;
    const unsigned centre = ModemState.CentreFreq;  // the tone analysis uses it before any AFC step
    Timer1Timer();
    if (ModemState.BlocksUsed != used) ReportRun(*o, form, ++runs, centre);
  };
  RunTimers(form, audio, [] { return false; });
  std::fputc('\n', stdout);
  return 0;
}

int RunDevices(const std::vector<std::string>& args) {
  if (!args.empty()) return CliFail("devices", "takes no options (kemro-cli --help shows the usage)");
  PortAudioBackend audio;
  const std::vector<AudioDeviceName> list = audio.ListDevices();
  for (const char* way : {"input", "output"})
    for (const AudioDeviceName& d : list)
      if (way[0] == 'i' ? d.Input : d.Output) std::printf("%s\t%s\t%s\n", way, d.Name.c_str(), d.Description.c_str());
  return 0;
}
