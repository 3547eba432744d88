// SPDX-License-Identifier: GPL-3.0-or-later
// A fault proxy in front of a rigctld: it passes hamlib's network protocol
// through line by line and injects the faults that real rigs and cables
// produce: an error answer to polls of the frequency after a key, a refused
// release, a rig busy with a key for a while (everything to the daemon, on
// every connection, waits behind it, as a real rig's commands do).
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class RigProxy {
 public:
  explicit RigProxy(int daemonPort) : daemon_(daemonPort) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(0);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 16);
    thread_ = std::thread([this] { Run(); });
  }
  ~RigProxy() {
    stop_ = true;
    thread_.join();
    for (auto& c : conns_) {
      if (c->client >= 0) close(c->client);
      if (c->daemon >= 0) close(c->daemon);
    }
    close(listen_);
  }
  RigProxy(const RigProxy&) = delete;
  RigProxy& operator=(const RigProxy&) = delete;

  int Port() const { return port_; }
  std::string Method() const { return "rigctld:127.0.0.1:" + std::to_string(port_); }

  // How many polls of the frequency after a key are answered "RPRT -5"
  // (hamlib's time-out) instead of being passed on, once PassFreqAfterKey
  // of them have been passed on.
  std::atomic<int> FailFreqAfterKey{0};
  std::atomic<int> PassFreqAfterKey{0};
  // How many releases are answered "RPRT -1" and not passed on; -1: all.
  std::atomic<int> RefuseRelease{0};
  // A key holds everything to the daemon this long (ms) before it goes on.
  std::atomic<int> DelayKeyMs{0};
  // Whether the rig was ever sent a key (passed on or held).
  std::atomic<bool> SawKey{false};
  // From the next set of the frequency on, the rig stops answering: that
  // line and every one after it, on any connection, goes nowhere.
  std::atomic<bool> StopAtTune{false};
  std::atomic<bool> Stopped{false};

 private:
  using Clock = std::chrono::steady_clock;
  struct Conn {
    int client = -1, daemon = -1;
    std::string fromClient;
    bool keyed = false;  // a key has come on this connection
    bool closing = false;
  };
  struct Held {
    Conn* conn;
    std::string line;
  };

  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }
  static void WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (fd >= 0 && done < s.size()) {
      const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  static std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
  }

  // One command line from the client: answered here, held, or passed on.
  void Line(Conn& c, const std::string& line) {
    const std::vector<std::string> w = Words(line);
    const bool set = !w.empty() && w[0] == "T" && w.size() >= 2;
    const bool key = set && w.back() == "1", release = set && w.back() == "0";
    if (!w.empty() && w[0] == "F" && StopAtTune) Stopped = true;
    if (Stopped) return;
    if (!w.empty() && w[0] == "f" && c.keyed && FailFreqAfterKey > 0 && PassFreqAfterKey-- <= 0) {
      --FailFreqAfterKey;
      WriteAll(c.client, "RPRT -5\n");
      return;
    }
    if (release && RefuseRelease != 0) {
      if (RefuseRelease > 0) --RefuseRelease;
      WriteAll(c.client, "RPRT -1\n");
      return;
    }
    if (key) {
      c.keyed = true;
      SawKey = true;
      if (DelayKeyMs > 0 && held_.empty()) holdUntil_ = Clock::now() + std::chrono::milliseconds(DelayKeyMs.load());
    }
    if (!held_.empty() || Clock::now() < holdUntil_) held_.push_back({&c, line});
    else WriteAll(c.daemon, line);
  }

  void Run() {
    while (!stop_) {
      if (!held_.empty() && Clock::now() >= holdUntil_) {
        // In order; the daemon serves each connection on a thread of its
        // own, so a line for another connection waits for the last one.
        const Conn* last = nullptr;
        for (const Held& h : held_) {
          if (last && last != h.conn) std::this_thread::sleep_for(std::chrono::milliseconds(30));
          WriteAll(h.conn->daemon, h.line);
          last = h.conn;
        }
        held_.clear();
      }
      // Connections whose client has gone close once nothing of theirs is held.
      for (auto it = conns_.begin(); it != conns_.end();) {
        Conn& c = **it;
        bool held = false;
        for (const Held& h : held_) held |= h.conn == &c;
        if (c.closing && !held) {
          if (c.daemon >= 0) close(c.daemon);
          it = conns_.erase(it);
        } else {
          ++it;
        }
      }
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (auto& c : conns_) {
        if (c->client >= 0) fds.push_back({c->client, POLLIN, 0});
        if (c->daemon >= 0) fds.push_back({c->daemon, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) Accept();
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        for (auto& c : conns_) {
          if (fds[i].fd == c->client) FromClient(*c);
          else if (fds[i].fd == c->daemon) FromDaemon(*c);
        }
      }
    }
  }
  void Accept() {
    const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int d = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(daemon_);
    if (connect(d, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(d);
      close(client);  // the daemon is gone: so is the connection
      return;
    }
    auto c = std::make_unique<Conn>();
    c->client = client;
    c->daemon = d;
    conns_.push_back(std::move(c));
  }
  void FromClient(Conn& c) {
    char buf[512];
    const ssize_t n = recv(c.client, buf, sizeof buf, 0);
    if (n <= 0) {
      close(c.client);
      c.client = -1;
      c.closing = true;
      return;
    }
    c.fromClient.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = c.fromClient.find('\n')) != std::string::npos;) {
      const std::string line = c.fromClient.substr(0, nl + 1);
      c.fromClient.erase(0, nl + 1);
      Line(c, line);
    }
  }
  void FromDaemon(Conn& c) {
    char buf[4096];
    const ssize_t n = recv(c.daemon, buf, sizeof buf, 0);
    if (n <= 0) {
      close(c.daemon);
      c.daemon = -1;
      if (c.client >= 0) close(c.client);
      c.client = -1;
      c.closing = true;
      return;
    }
    WriteAll(c.client, std::string(buf, static_cast<size_t>(n)));
  }

  const int daemon_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Conn>> conns_;  // the proxy's thread only
  std::deque<Held> held_;
  Clock::time_point holdUntil_{};
  std::thread thread_;
};
