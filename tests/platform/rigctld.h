// SPDX-License-Identifier: GPL-3.0-or-later
// hamlib's rig daemon for the tests: `rigctld` with the dummy rig (keyed by
// its CAT commands, as `-P RIG` asks, or on a serial line, as `-P RTS -p PATH`
// asks), listening on 127.0.0.1 on a port that was free, and `rigctl` to read
// its PTT back.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// A TCP port on 127.0.0.1 that nothing listens on now.
inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

class Rigctld {
 public:
  // `keying`: rigctld's -P value; `line`: the serial device it keys (its -p), if any.
  explicit Rigctld(const std::string& keying = "RIG", const std::string& line = "", int port = 0)
      : port_(port ? port : FreePort()) {
    std::fflush(nullptr);  // else the child's freopen writes out our unflushed output a second time
    pid_ = fork();
    if (pid_ == 0) {
      const std::string portText = std::to_string(port_);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      std::vector<const char*> argv = {"rigctld", "-m", "1", "-P", keying.c_str(), "-T", "127.0.0.1", "-t", portText.c_str()};
      if (!line.empty()) argv.insert(argv.end(), {"-p", line.c_str()});
      argv.push_back(nullptr);
      execvp("rigctld", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    for (int i = 0; i < 100 && !Answers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~Rigctld() { Kill(SIGKILL); }
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1"; }
  std::string Method() const { return "rigctld:127.0.0.1:" + std::to_string(port_); }
  bool Answers() const { return Ptt() >= 0; }
  // The dummy rig's PTT as rigctl reads it through the daemon: 0, 1, or -1.
  int Ptt() const {
    const std::string cmd = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " t 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    int v = -1;
    if (std::fscanf(p, "%d", &v) != 1) v = -1;
    return pclose(p) == 0 ? v : -1;
  }
  // The dummy rig's dial (Hz) as rigctl reads it through the daemon, or -1.
  long long Frequency() const {
    const std::string cmd = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " f 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    long long hz = -1;
    if (std::fscanf(p, "%lld", &hz) != 1) hz = -1;
    return pclose(p) == 0 ? hz : -1;
  }
  // Waits up to 3 s for the rig to report `want`.
  // Up to 10 s: the daemon, the guardian and an ASan build share a loaded
  // machine with the rest of the suite (3 s was once too short in CI).
  bool PttBecomes(int want) const {
    for (int i = 0; i < 200; ++i) {
      if (Ptt() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }
  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int port_;
  pid_t pid_ = -1;
};
