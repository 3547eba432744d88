// SPDX-License-Identifier: GPL-3.0-or-later
// The guardian's protocol, one line each way per call: "N open", "N key",
// "N release", "N check", "N tune HZ", "N close"; answered "N ok", "N ok HZ KEYED" for a
// check, or "N err REASON". The number N lets the program tell a late answer
// (a call it gave up waiting for) from the one it waits for.
#include "platform/rig_guardian.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace {
using Clock = std::chrono::steady_clock;
// Longer than hamlib's own limit on a call (1 s an exchange, a check is
// two): past it the guardian is taken as stuck, and the call as failed.
constexpr int AnswerLimitMs = 2500;
constexpr auto RetryPause = std::chrono::milliseconds(200);

class GuardedRigLine : public PttLine {
 public:
  GuardedRigLine(std::string guardian, int model, std::string port, int baud)
      : guardian_(std::move(guardian)), args_{std::to_string(model), std::move(port), std::to_string(baud)} {}
  // The guardian sees its input end and finishes by itself.
  ~GuardedRigLine() override { child_.Finish(AnswerLimitMs); }

  std::string Open() override {
    if (!child_.Running()) {
      if (std::string why = child_.Start(guardian_, args_); !why.empty()) return "cannot start the PTT guardian " + why;
    }
    return Call("open");
  }
  std::string Key() override { return Call("key"); }
  std::string Release() override { return Call("release"); }
  std::string Check(int64_t* dialHz, int* keyed) override {
    std::string rest;
    if (std::string why = Call("check", &rest); !why.empty()) return why;
    long long hz = 0;
    int k = -1;
    if (std::sscanf(rest.c_str(), "%lld %d", &hz, &k) == 2) {
      if (hz > 0) *dialHz = hz;
      if (k >= 0) *keyed = k;
    }
    return "";
  }
  std::string SetDial(int64_t hz) override { return Call(("tune " + std::to_string(hz)).c_str()); }
  void Close() override { Call("close"); }

 private:
  // "" or the reason; `rest`: what follows "ok".
  std::string Call(const char* verb, std::string* rest = nullptr) {
    const long n = ++sequence_;
    if (!child_.Send(std::to_string(n) + " " + verb)) return "the PTT guardian has ended";
    const auto end = Clock::now() + std::chrono::milliseconds(AnswerLimitMs);
    for (std::string line;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || !child_.Receive(line, static_cast<int>(left)))
        return child_.Running() ? "no answer from the PTT guardian" : "the PTT guardian has ended";
      std::istringstream words(line);
      long got = 0;
      std::string status;
      words >> got >> status;
      if (got != n) continue;  // the late answer to a call given up
      std::string tail;
      std::getline(words >> std::ws, tail);
      if (status == "ok") {
        if (rest) *rest = tail;
        return "";
      }
      return tail.empty() ? "refused" : tail;
    }
  }

  const std::string guardian_;
  const std::vector<std::string> args_;
  ChildProcess child_;
  long sequence_ = 0;
};

bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return !line.empty();
}
}  // namespace

std::unique_ptr<PttLine> MakeGuardedRigLine(const std::string& guardian, int model, const std::string& port, int baud) {
  return std::make_unique<GuardedRigLine>(guardian, model, port, baud);
}

int RunRigGuardian(PttLine& rig, std::FILE* in, std::FILE* answers) {
  bool open = false, owed = false;  // owed: a key went out since the last release the rig took
  for (std::string line; ReadLine(in, line);) {
    std::istringstream words(line);
    std::string n, verb;
    words >> n >> verb;
    std::string why, extra;
    if (verb == "open") {
      why = rig.Open();
      open = why.empty();
    } else if (verb == "close") {
      if (open) rig.Close();
      open = false;
    } else if (!open) {
      why = "not open";
    } else if (verb == "key") {
      owed = true;
      why = rig.Key();
    } else if (verb == "release") {
      why = rig.Release();
      if (why.empty()) owed = false;
    } else if (verb == "check") {
      int64_t hz = 0;
      int keyed = -1;
      why = rig.Check(&hz, &keyed);
      extra = " " + std::to_string(hz) + " " + std::to_string(keyed);
    } else if (verb == "tune") {
      long long hz = 0;
      why = words >> hz && hz > 0 ? rig.SetDial(hz) : "no frequency to tune to";
    } else {
      why = "unknown call " + verb;
    }
    std::fprintf(answers, "%s %s\n", n.c_str(), why.empty() ? ("ok" + extra).c_str() : ("err " + why).c_str());
    std::fflush(answers);
  }
  // The program has gone: the release it may owe, on fresh connections if
  // need be, for ReleaseLimit.
  const auto deadline = Clock::now() + ReleaseLimit;
  while (owed) {
    if (!open) open = rig.Open().empty();
    if (open && rig.Release().empty()) break;
    if (Clock::now() + RetryPause >= deadline) break;
    if (open) rig.Close();
    open = false;
    std::this_thread::sleep_for(RetryPause);
  }
  if (open) rig.Close();
  return 0;
}
