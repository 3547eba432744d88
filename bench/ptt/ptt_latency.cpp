// SPDX-License-Identifier: GPL-3.0-or-later
// Keying latency of the PTT methods: the time from Tx ON to the transmitter
// keyed and from Tx OFF to it released, as the line itself shows it (a
// pseudo-terminal's modem lines, keyed by us or by rigctld -P RTS; the rig as
// a second rigctld client reads it), and the time from Tx ON to the first
// buffer handed to the output. Run under modem_lines_shim (make bench does),
// which gives the ptys their lines; its MODEM_LINES_FILE shares them with rigctld.
#include <fcntl.h>
#include <hamlib/rig.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture.h"
#include "audio/virtual_backend.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "platform/hamlib_rig.h"
#include "platform/rigctld.h"
#include "station/headless.h"
#include "station/switching.h"
#include "tx/ptt.h"
#include "ui/alert.h"
#include "ui/form.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int Rounds = 100;
// Between switches, as an operator's are: hamlib holds a rig for 50 ms
// after every release (its own settling time, in rigctld and in the client
// alike), and a key sent inside that hold waits for it.
constexpr auto Settle = std::chrono::milliseconds(150);

// The virtual output, noting when its first buffer is handed over.
class TimedAudio : public VirtualAudio {
 public:
  class Out : public WaveOut {
   public:
    Out(std::unique_ptr<WaveOut> d, TimedAudio& a) : d_(std::move(d)), a_(a) {}
    void Write(WaveBuffer& b) override {
      if (a_.firstWrite == Clock::time_point{}) a_.firstWrite = Clock::now();
      d_->Write(b);
    }
    void Reset() override { d_->Reset(); }
    bool Lost() const override { return d_->Lost(); }
    std::string Name() const override { return d_->Name(); }

   private:
    std::unique_ptr<WaveOut> d_;
    TimedAudio& a_;
  };
  std::unique_ptr<WaveOut> OpenOutput(const WaveFormat& f, WaveNotify n) override {
    return std::make_unique<Out>(VirtualAudio::OpenOutput(f, n), *this);
  }
  Clock::time_point firstWrite;
};

// A pseudo-terminal and a descriptor on it that watches its modem lines.
struct Pty {
  Pty() : master(posix_openpt(O_RDWR | O_NOCTTY)) {
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
    watch = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  ~Pty() {
    close(watch);
    close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int Rts() const {
    int bits = 0;
    if (ioctl(watch, TIOCMGET, &bits) != 0) return -1;
    return bits & TIOCM_RTS ? 1 : 0;
  }
  int master;
  int watch = -1;
  std::string path;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  std::printf("  %-34s p50 %7.3f ms  p95 %7.3f ms  max %7.3f ms  (%zu rounds)\n", what, at(0.5), at(0.95), ms.back(),
              ms.size());
}

// Tx ON and Tx OFF `Rounds` times; `keyed` reads the line's state as its far end sees it.
void Measure(const char* name, const std::string& method, const std::function<int()>& keyed, TimedAudio& audio) {
  TheStation().Keying.SetMethod(*ParsePttMethod(method));
  TheStation().Keying.Open();
  std::vector<double> on, off, first;
  for (int i = 0; i < Rounds; ++i) {
    audio.firstWrite = {};
    const auto t0 = Clock::now();
    Button1Click();
    while (keyed() != 1 && Clock::now() - t0 < std::chrono::seconds(2)) TheStation().Keying.Service();
    on.push_back(Ms(Clock::now() - t0));
    // The audio starts once the policy has the rig's confirmation, which may come after the line shows the key.
    while (audio.firstWrite == Clock::time_point{} && Clock::now() - t0 < std::chrono::seconds(2)) TheStation().Keying.Service();
    first.push_back(Ms(audio.firstWrite - t0));
    std::this_thread::sleep_for(Settle);
    const auto t1 = Clock::now();
    Button1Click();
    while (keyed() != 0 && Clock::now() - t1 < std::chrono::seconds(2)) TheStation().Keying.Service();
    off.push_back(Ms(Clock::now() - t1));
    std::this_thread::sleep_for(Settle);
  }
  ShutDownStation();
  std::printf("%s (%s):\n", name, method.c_str());
  Report("Tx ON -> keyed", on);
  Report("Tx OFF -> released", off);
  Report("Tx ON -> first buffer to the output", first);
}
}  // namespace

int main() {
  char lines[] = "/tmp/kemro-lines-XXXXXX";
  close(mkstemp(lines));
  setenv("MODEM_LINES_FILE", lines, 1);  // before the first modem-line call, and inherited by rigctld
  SetAlertFunction([](const std::string&, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  UseHamlib();
  TheStation().ResetRecord();
  MemoryForm form;
  TimedAudio audio;
  SetAudioBackend(&audio);
  StartEngine(1, std::nullopt);  // 2 symbols/s: the PTT delay, when on, is 500 ms of silence
  StartCapture(TheStation().Record(), TheStation().Record().SampleRate);
  TheStation().Record().CaptureRunning = true;

  const Pty port;
  Measure("serial device by path", "serial:" + port.path + ":rts", [&] { return port.Rts(); }, audio);

  // rigctld as stations key through it (-P RTS, DTR, CM108, GPIO): the line
  // moves at once; a client reading the PTT back waits out hamlib's 50 ms hold.
  const Pty line;
  Rigctld keyer("RTS", line.path);
  Rigctld daemon;
  RIG* reader = rig_init(NetworkRigModel);
  rig_set_conf(reader, rig_token_lookup(reader, "rig_pathname"), ("127.0.0.1:" + std::to_string(daemon.Port())).c_str());
  rig_set_cache_timeout_ms(reader, HAMLIB_CACHE_ALL, 0);  // each read asks the daemon
  const bool started = keyer.Answers() && daemon.Answers() && rig_open(reader) == RIG_OK;
  unlink(lines);
  if (!started) {
    std::fprintf(stderr, "rigctld did not start\n");
    return 1;
  }
  Measure("rigctld keying RTS of a pty, seen on the line", keyer.Method(), [&] { return line.Rts(); }, audio);
  Measure("rigctld on localhost, read back by a second client", daemon.Method(), [&] {
    ptt_t p = RIG_PTT_OFF;
    return rig_get_ptt(reader, RIG_VFO_CURR, &p) == RIG_OK ? (p != RIG_PTT_OFF ? 1 : 0) : -1;
  }, audio);
  rig_close(reader);
  rig_cleanup(reader);

  Measure("no PTT", "none", [] { return TheStation().Record().Transmitting ? 1 : 0; }, audio);
  StopCapture();
  SetAudioBackend(nullptr);
  return 0;
}
