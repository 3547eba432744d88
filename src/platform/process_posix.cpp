// SPDX-License-Identifier: GPL-3.0-or-later
// Helper processes on POSIX: posix_spawn (no code of ours runs between fork
// and exec, which a program with threads needs), pipes closed on exec.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/process.h"

// Starts a helper program with its standard input and output on two pipes, and trades
// newline-ended lines with it. Start first drops an earlier helper through Finish, then keeps our
// pipe ends in in_ and out_ and the process id in pid_; -1 marks what is closed or gone. Send
// writes to in_, while Receive gathers bytes from out_ in pending_ until a whole line is there.
// Finish closes both pipes, so that the helper sees its input end, and then tries to collect its
// exit status.
extern char** environ;

std::string ExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

ChildProcess::~ChildProcess() { Finish(0); }

std::string ChildProcess::Start(const std::string& path, const std::vector<std::string>& args) {
  Finish(0);
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return std::strerror(errno);
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    close(toChild[0]);
    close(toChild[1]);
    return std::strerror(err);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&files, fromChild[1], 1);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // Must follow the dup2 actions: it closes the pipe descriptors they copy from, along with
  // whatever else the program has open without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session; the signals the program catches or ignores back to their defaults.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, s);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the signal sets above would be ignored. The empty mask matters because
  // blocked signals are inherited across exec.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, path.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // The child's ends must be closed here: a write end left open in this process would keep Receive
  // from ever seeing end of file.
  close(toChild[0]);
  close(fromChild[1]);
  if (r != 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return path + ": " + std::strerror(r);
  }
  pid_ = pid;
  in_ = toChild[1];
  out_ = fromChild[0];
  pending_.clear();
  return "";
}

// waitpid gives 0 while the helper works. Once it has exited, this same call reaps it, and later
// calls fail with -1, which also reads as not running.
bool ChildProcess::Running() const {
  return pid_ > 0 && waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG) == 0;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(static_cast<pid_t>(pid_), signal);
}

bool ChildProcess::Send(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(in_, text.data() + done, text.size() - done);  // EPIPE, SIGPIPE being ignored or caught
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Lines already buffered are served before the time limit is looked at, so ms = 0 still returns
// one. A partial line survives a timeout: after "ab", then "c\nd", the next call returns "abc" and
// leaves "d" pending.
bool ChildProcess::Receive(std::string& line, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[256];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a hard error closes our end, so later calls fail at once without polling. An
    // unfinished last line stays in pending_ and is not returned.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
}

// Polls every 5 ms until the helper is reaped, waitpid fails or ms runs out; with 0 it looks once
// and does not sleep. A helper that outlasts the wait is let go, not killed.
void ChildProcess::Finish(int ms) {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  in_ = out_ = -1;
  if (pid_ <= 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const pid_t r = waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG);
    if (r != 0 || std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;  // one still at work is reaped by init once the program ends
}
