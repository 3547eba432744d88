// kemro-cli send and listen: the engine on the system's default sound card
// through PortAudio, its three timers fired in real time on the main thread.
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
#include "station/receiving.h"
#include "station/switching.h"
#include "ui/form.h"

const std::string SendUsage =
    "kemro-cli send [--speed " + SpeedChoices() + "] [--centre HZ] [--ptt-delay] [--cwid CALL] [--tail N]\n"
    "               (--text TEXT | --text-file FILE)";
const std::string ListenUsage = "kemro-cli listen " + ReceiveUsage;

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

std::optional<ReceiveOptions> ParseListen(const std::vector<std::string>& args, std::string& error) {
  ReceiveOptions o;
  ArgReader r(args);
  while (!r.Done() && r.Error().empty()) {
    const std::string a = r.Next();
    if (!ReadReceiveOption(r, a, o)) r.Fail("unknown option '" + a + "'");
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
  SetUpTransmission(*o, text);
  CatchSignals();
  if (!StartTransmission(*o)) return ExitRefused;
  if (!PlaybackBuffer(0)) return ExitRefused;  // no output: nothing would ever be played

  TransmitTail tail(*o);
  bool finished = false;
  form.Timer2.OnTimer = [&] {
    if (ModemState.OutDone[ModemState.OutIndex]) finished = tail.Played(ModemState.OutIndex);
  };
  RunTimers(form, audio, [&] { return finished; });
  return finished ? 0 : 128 + Interrupted.load();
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
  StartEngine(o->SpeedIndex, o->Centre);
  MainReceiver.AfcOn = o->AfcOn;
  MainReceiver.AutoSyncOn = o->AutoSyncOn;
  CatchSignals();
  StartCapture(ModemState.SampleRate);  // the input failing leaves the receiver idle
  ModemState.CaptureRunning = true;

  DeepReport deep(*o);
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
