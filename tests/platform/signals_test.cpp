// SPDX-License-Identifier: GPL-3.0-or-later
// The stop-signal seam on POSIX, each case in a child process of its own so
// that the test program keeps its own signal handling.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli/run_cli.h"
#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace {
std::atomic<int> Caught{0};
void Catch(int signal) { Caught = signal; }

// Runs `child` in a forked child; its raw wait status.
template <typename F>
int InChild(F child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid ? status : -1;
}

// A stop signal sent to a thread blocked reading a pipe, and a byte written
// 100 ms later: with Ended the read fails at the signal (EINTR); with
// Resumed it goes on and gets the byte. SIGPIPE is ignored either way.
TEST(Signals, AStopSignalEndsOrResumesAWaitAsAsked) {
  const struct {
    SignalWaits Waits;
    int Signal;
    int Read;  // what the blocked read returns
  } cases[] = {{SignalWaits::Ended, SIGTERM, -1}, {SignalWaits::Ended, SIGHUP, -1},
               {SignalWaits::Resumed, SIGINT, 1}, {SignalWaits::Resumed, SIGQUIT, 1}};
  for (const auto& c : cases) {
    const int status = InChild([&] {
      HandleStopSignals(Catch, c.Waits);
      struct sigaction pipe {};
      sigaction(SIGPIPE, nullptr, &pipe);
      int ends[2];
      if (pipe.sa_handler != SIG_IGN || !OpenPipe(ends)) return 10;
      const pthread_t reader = pthread_self();
      std::thread poke([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, c.Signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)!write(ends[1], "x", 1);
      });
      char byte;
      const ssize_t n = read(ends[0], &byte, 1);
      const int why = errno;
      poke.join();
      if (Caught != c.Signal) return 11;
      if (n != c.Read) return 12;
      return n < 0 && why != EINTR ? 13 : 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "signal " << c.Signal << ": status " << status << " (11 not caught, 12 wrong read, 13 not EINTR)";
  }
}

// The pending file is removed and the program ends by the signal; where
// the signal was ignored beforehand (nohup) it stays ignored and the file
// stays; an empty name removes nothing.
TEST(Signals, AStopSignalRemovesThePendingFileUnlessIgnored) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const struct {
    int Signal;
    bool IgnoredBefore, Named;
    bool Killed, FileLeft;
  } cases[] = {{SIGTERM, false, true, true, false}, {SIGINT, false, true, true, false},
               {SIGHUP, false, true, true, false},  {SIGHUP, true, true, false, true},
               {SIGTERM, false, false, true, true}};
  for (const auto& c : cases) {
    const std::string file = dir + "/.kemro-pending";
    { std::ofstream(file) << "half"; }
    static char pending[256];
    std::snprintf(pending, sizeof pending, "%s", c.Named ? file.c_str() : "");
    const int status = InChild([&] {
      if (c.IgnoredBefore) signal(c.Signal, SIG_IGN);
      RemoveOnStopSignals(pending);
      raise(c.Signal);
      return 0;
    });
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal, c.Killed) << "signal " << c.Signal;
    EXPECT_EQ(std::filesystem::exists(file), c.FileLeft) << "signal " << c.Signal;
    std::filesystem::remove(file);
  }
  std::filesystem::remove_all(dir);
}
}  // namespace
