// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT soak: many transmissions through rigctld behind the fault proxy,
// each with one random fault (a poll answered with an error, releases
// refused, a key held up by a busy rig, the daemon killed and restarted, a
// signal to the program). The program is this binary run again as a child:
// the engine on virtual audio in real time, keyed through the guardian. An
// observer reads the rig's PTT straight from the daemon every 5 ms.
// Reported: the runs that left the rig keyed after the program ended (must
// be 0), the worst time from the program's decision to end to the release
// seen on the line, and the worst time audio played while the rig did not
// read keyed (within the observer's 5 ms).
// usage: kemro_ptt_soak [RUNS [WORKERS]]    (default 1000 runs, 16 workers: they mostly wait)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/virtual_backend.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "modem/speed.h"
#include "platform/hamlib_rig.h"
#include "platform/process.h"
#include "platform/rig_proxy.h"
#include "platform/rigctld.h"
#include "station/headless.h"
#include "station/switching.h"
#include "tx/ptt.h"
#include "tx/transmitter.h"
#include "ui/alert.h"
#include "ui/form.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
long long Stamp() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count(); }

std::atomic<int> Caught{0};
void OnSignal(int s) { Caught = s; }

// The child: Tx ON, `ms` of transmission (or until a fault or signal ends
// it), Tx OFF, shut down. Writes "play T", "quiet T" (audio starting and
// stopping) and "decide T" (the transmission ended) in microseconds of the
// steady clock, which parent and child share.
int Child(const std::string& method, int ms) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  SetAlertFunction([](const std::string&, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  UseHamlib();
  TheStation().ResetRecord();
  MemoryForm form;
  VirtualAudio audio;
  SetAudioBackend(&audio);
  bool playing = false;
  Clock::time_point lastPlayed{};
  audio.PlaybackSink = [&](const int16_t*, unsigned) { lastPlayed = Clock::now(); };
  StartEngine(static_cast<size_t>(SpeedIndex(4)), std::nullopt);  // 4 symbols/s: many refills in a short run
  TheStation().Keying.SetMethod(*ParsePttMethod(method));
  TheStation().Keying.Open();
  Ui.Memo4->Insert("CQ CQ DE G4ABC");
  Button1Click();  // Tx ON
  const auto start = Clock::now();
  bool decided = false;
  while (!decided) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto before = lastPlayed;
    audio.Advance(8);  // 1 ms at 8000 samples/s
    TransmitTick();  // the refill tick, as the faces run it
    if ((lastPlayed != before) != playing) {
      playing = !playing;
      std::printf("%s %lld\n", playing ? "play" : "quiet", Stamp());
      std::fflush(stdout);
    }
    TheStation().Keying.Service();
    if (TheStation().Record().Transmitting && Caught == 0 && Clock::now() - start < std::chrono::milliseconds(ms)) continue;
    if (TheStation().Record().Transmitting) Button1Click();  // Tx OFF: the time is up, or a signal came
    std::printf("decide %lld\n", Stamp());
    if (playing) std::printf("quiet %lld\n", Stamp());
    std::fflush(stdout);
    decided = true;
  }
  ShutDownStation();
  SetAudioBackend(nullptr);
  return Caught ? 128 + Caught : TheStation().Keying.Faulted() ? 1 : 0;
}

// rigctld with the dummy rig on `port`, started without fork in a program with threads.
pid_t StartDaemon(int port) {
  const std::string p = std::to_string(port);
  const char* argv[] = {"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", p.c_str(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawnp(&pid, "rigctld", &files, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// The rig's PTT straight from the daemon, on a connection of its own: 0, 1, or -1.
class Observer {
 public:
  explicit Observer(int port) : port_(port) {}
  ~Observer() { Drop(); }
  int Ptt() {
    if (fd_ < 0 && !Connect()) return -1;
    const char ask[] = "t\n";
    char buf[64];
    if (send(fd_, ask, 2, MSG_NOSIGNAL) != 2) return Drop();
    timeval tv{0, 200000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const ssize_t n = recv(fd_, buf, sizeof buf - 1, 0);
    if (n <= 0) return Drop();
    buf[n] = 0;
    return buf[0] == '1' ? 1 : buf[0] == '0' ? 0 : -1;
  }

 private:
  bool Connect() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    Drop();
    return false;
  }
  int Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return -1;
  }
  int port_, fd_ = -1;
};

enum Fault { PollError, RefusedRelease, SlowKey, DaemonDeath, Signal, FaultKinds };
const char* const FaultNames[] = {"poll errors", "refused releases", "slow keys", "daemon deaths", "signals"};

struct Totals {
  std::mutex m;
  int runs[FaultKinds] = {}, keyed[FaultKinds] = {}, leftKeyed = 0, hung = 0, signals[32] = {};
  double worstRelease[FaultKinds] = {}, worstAudio[FaultKinds] = {}, worstNotice = 0;
};

struct Sample {
  Clock::time_point at;
  int ptt;
};

// One run: a fault drawn from `rng`, the child, the observer, the verdict.
void Run(std::mt19937& rng, const std::string& self, Totals& t) {
  const int port = FreePort();
  pid_t daemon = StartDaemon(port);
  Observer watch(port);
  for (int i = 0; i < 100 && watch.Ptt() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RigProxy proxy(port);
  const Fault fault = static_cast<Fault>(rng() % FaultKinds);
  const int ms = 300 + static_cast<int>(rng() % 3000);  // the transmission's planned length
  int delay = 0, signal = 0;
  if (fault == PollError) {
    proxy.FailFreqAfterKey = 1 + static_cast<int>(rng() % 3);
    proxy.PassFreqAfterKey = static_cast<int>(rng() % 3);  // a poll a second: the fault 0..2 s into the transmission
  }
  if (fault == RefusedRelease) proxy.RefuseRelease = 1 + static_cast<int>(rng() % 3);
  // Up to hamlib's 1 s a call the key is late but confirmed; beyond, it is given up and undone.
  if (fault == SlowKey) proxy.DelayKeyMs = delay = 200 + static_cast<int>(rng() % 2500);
  if (fault == Signal) signal = std::vector<int>{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}[rng() % 5];
  const int at = static_cast<int>(rng() % static_cast<unsigned>(ms + 500));  // ms after the start: the signal or the death

  ChildProcess child;
  const auto start = Clock::now();
  if (!child.Start(self, {"--child", proxy.Method(), std::to_string(ms)}).empty()) return;
  std::vector<Sample> seen;
  std::vector<std::pair<Clock::time_point, bool>> audio;  // play (true) and quiet (false)
  Clock::time_point decided{}, killedAt{};
  bool acted = false;
  const auto fromStamp = [](long long us) { return Clock::time_point(std::chrono::microseconds(us)); };
  // The child's report lines: "decide US" once, "play US" and "quiet US" as audio starts and stops.
  const auto take = [&](const std::string& line) {
    std::istringstream in(line);
    std::string word;
    long long us = 0;
    in >> word >> us;
    if (word == "decide" && decided == Clock::time_point{}) decided = fromStamp(us);
    if (word == "play" || word == "quiet") audio.push_back({fromStamp(us), word == "play"});
  };
  while (child.Running()) {
    if (!acted && Clock::now() - start > std::chrono::milliseconds(at)) {
      acted = true;
      if (fault == Signal) {
        decided = Clock::now();
        child.Signal(signal);
      }
      if (fault == DaemonDeath) {
        killedAt = Clock::now();
        kill(daemon, SIGKILL);
        waitpid(daemon, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + rng() % 1500));
        daemon = StartDaemon(port);
      }
    }
    seen.push_back({Clock::now(), watch.Ptt()});
    for (std::string line; child.Receive(line, 0);) take(line);
    if (Clock::now() - start > std::chrono::seconds(40)) {
      std::lock_guard<std::mutex> lock(t.m);
      ++t.hung;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::string line; child.Receive(line, 100);) take(line);
  child.Finish(45000);
  // After the end: a key still held up lands, and what was queued behind it;
  // a guardian retries its release for up to 5 s.
  const auto end = Clock::now();
  int last = -1;
  while (Clock::now() - end < std::chrono::milliseconds(std::max(delay, 0) + 6000)) {
    last = watch.Ptt();
    seen.push_back({Clock::now(), last});
    if (last == 0 && Clock::now() - end > std::chrono::milliseconds(delay + 300)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The release after the decision, as the line shows it (when the rig was keyed then).
  double release = 0;
  if (decided != Clock::time_point{} && fault != DaemonDeath) {
    bool keyedThen = false;
    for (const Sample& s : seen) {
      if (s.at <= decided) keyedThen = s.ptt == 1;
      else if (keyedThen && s.ptt == 0) {
        release = Ms(s.at - decided);
        break;
      }
    }
  }
  // Audio while the line did not read keyed: each sample of the rig read in
  // a stretch of audio, up to the daemon's death (whose rig is gone with it).
  double without = 0, notice = 0;
  const auto limit = killedAt == Clock::time_point{} ? Clock::time_point::max() : killedAt;
  for (size_t i = 0; i < audio.size(); ++i) {
    if (!audio[i].second) continue;
    const auto from = audio[i].first;
    const auto to = i + 1 < audio.size() ? audio[i + 1].first : end;
    if (killedAt != Clock::time_point{} && to > killedAt) notice = std::max(notice, Ms(to - killedAt));
    Clock::time_point unkeyedSince{};
    for (const Sample& s : seen) {
      if (s.at < from || s.at > std::min(to, limit)) continue;
      if (s.ptt != 1 && unkeyedSince == Clock::time_point{}) unkeyedSince = s.at;
      if (s.ptt == 1) unkeyedSince = {};
      if (unkeyedSince != Clock::time_point{}) without = std::max(without, Ms(s.at - unkeyedSince) + 5);
    }
  }
  std::lock_guard<std::mutex> lock(t.m);
  ++t.runs[fault];
  bool everKeyed = false;
  for (const Sample& s : seen) everKeyed |= s.ptt == 1;
  if (everKeyed) ++t.keyed[fault];
  if (fault == Signal) ++t.signals[signal];
  if (last == 1) ++t.leftKeyed;
  t.worstRelease[fault] = std::max(t.worstRelease[fault], release);
  t.worstAudio[fault] = std::max(t.worstAudio[fault], without);
  t.worstNotice = std::max(t.worstNotice, notice);
  kill(daemon, SIGKILL);
  waitpid(daemon, nullptr, 0);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], std::atoi(argv[3]));
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1000, workers = argc > 2 ? std::atoi(argv[2]) : 16;
  signal(SIGPIPE, SIG_IGN);
  const std::string self = ExecutableFolder() + "/kemro_ptt_soak";
  Totals t;
  std::atomic<int> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      std::mt19937 rng(1234 + w);  // fixed seeds
      while (next++ < runs) Run(rng, self, t);
    });
  for (std::thread& th : pool) th.join();
  int total = 0;
  for (int k = 0; k < FaultKinds; ++k) total += t.runs[k];
  std::printf("PTT soak: %d runs in %.0f s, %d workers, rigctld behind the fault proxy, keyed through the guardian\n",
              total, Ms(Clock::now() - start) / 1000, workers);
  for (int k = 0; k < FaultKinds; ++k)
    std::printf("  %-17s %4d runs (%4d keyed)  worst decision -> release on the line %7.1f ms  worst audio unkeyed %6.1f ms\n",
                FaultNames[k], t.runs[k], t.keyed[k], t.worstRelease[k], t.worstAudio[k]);
  std::printf("  signals: SIGINT %d, SIGTERM %d, SIGHUP %d, SIGQUIT %d, SIGKILL %d\n", t.signals[SIGINT],
              t.signals[SIGTERM], t.signals[SIGHUP], t.signals[SIGQUIT], t.signals[SIGKILL]);
  std::printf("  daemon deaths: worst time audio went on after the kill %.1f ms\n", t.worstNotice);
  std::printf("  left keyed after the program ended: %d   runs that hung: %d\n", t.leftKeyed, t.hung);
  // A soak in which the rig was hardly ever keyed has measured nothing.
  int keyed = 0;
  for (int k = 0; k < FaultKinds; ++k) keyed += t.keyed[k];
  if (keyed < total / 2) std::printf("  the rig was keyed in only %d runs: the soak measured nothing\n", keyed);
  return t.leftKeyed == 0 && t.hung == 0 && keyed >= total / 2 ? 0 : 1;
}
