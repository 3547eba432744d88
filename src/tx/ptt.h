// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT policy over the one line in use: when it is keyed and released,
// what the operator is told, release before every close, and rig calls on a
// thread of their own with a time limit. The described COM1..COM4 port of
// the Set Up panel is the default method.
//
// The promise: a release is never dropped (it is retried, on a fresh
// connection for a rig, for ReleaseLimit); audio goes out only once the key
// is confirmed; a line that fails ends the transmission before anyone is
// told; a release that cannot be confirmed is said loudly.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modem/modem_state.h"
#include "platform/ptt_line.h"

// How long a rig is given to confirm a key before the transmission is
// given up (a release is retried for ReleaseLimit).
constexpr auto KeyLimit = std::chrono::seconds(3);
// After this long without a confirmed release the operator is told that the
// transmitter may still be keyed.
constexpr auto ReleaseWarnAfter = std::chrono::seconds(1);

class BackgroundLine;

class Ptt {
 public:
  // The PTT of the station whose record holds the Set Up panel's port, its
  // ComOpen mark and Transmitting.
  explicit Ptt(ModemStateRecord& record);
  ~Ptt();
  Ptt(const Ptt&) = delete;
  Ptt& operator=(const Ptt&) = delete;

  // The method in force. Takes effect at the next Open (or OpenComPort for
  // the Set Up panel's port); changing it closes nothing.
  void SetMethod(const PttMethod& method) { method_ = method; }
  const PttMethod& Method() const { return method_; }
  // What a line that fails does to a transmission under way (the station's
  // switching hands its end of transmission in). Nothing until then.
  void SetFailureHandler(std::function<void()> endTransmission) { endTransmission_ = std::move(endTransmission); }
  // What starts the audio once the key is confirmed: at once for a serial
  // line (or none), from Service for a rig. Called once per key.
  void SetConfirmHandler(std::function<void()> startAudio) { startAudio_ = std::move(startAudio); }
  // The transmit watchdog: a transmission in which nothing was typed or
  // inserted for `limit` is ended, with a message; zero: off.
  void SetWatchdog(std::chrono::seconds limit) { watchdog_ = limit; }
  std::chrono::seconds Watchdog() const { return watchdog_; }
  // Where a rig's dial frequency goes (Hz, 0 when unknown), from the rig's thread.
  void SetDialSink(std::atomic<int64_t>* sink) { dial_ = sink; }

  // Closes the line in use (released first) and opens the method in force.
  // SetUp opens PttPort unless it is "NONE" and says "Cannot open COM Port"
  // when it cannot; another method names itself and the reason.
  void Open();
  void OpenComPort();
  void CloseComPort();
  // Keys the line; a line that failed before is opened again first. False,
  // the operator told, when no key can come: nothing may then be played.
  // True does not yet mean keyed for a rig: see KeyConfirmed.
  bool Key();
  // Whether audio may go out: keyed and confirmed by the line, or there is
  // no line at all (the method none, or the Set Up panel's NONE).
  bool KeyConfirmed() const;
  // Releases; never dropped, retried in the background for a rig.
  void Release();
  // Releases when keyed, then closes. `wait`: waits for the outcome of every
  // release still under way (bounded by ReleaseLimit), as the program's end does.
  void Close(bool wait = false);
  // Often, on the UI thread: a failure, a key not confirmed in time, a
  // release's outcome, and a rig that is back after a failure are handled.
  void Service();

  // Retunes the rig's dial to `hz` (Hz) on the rig's thread: "" once asked
  // (a failure comes later, from Service, as a warning naming the rig), else
  // why it cannot be (no rig control, or the rig not connected).
  std::string SetDial(int64_t hz);

  // For the status bar: "COM1", "serial /dev/ttyUSB0 rts", "rigctld
  // 127.0.0.1:4532", "none", with "(failed)" when the line has failed,
  // "(keyed)" when a rig reports it, "(release unconfirmed)" while Alarm.
  std::string StatusText() const;
  // "failed", "keyed" (as a rig reports it), "release unconfirmed" (while
  // Alarm), or "" when there is nothing to say.
  std::string State() const;
  // True while a release is unconfirmed for longer than ReleaseWarnAfter,
  // or has failed, until a release succeeds: the transmitter may be keyed.
  bool Alarm() const { return alarm_; }
  // Whether any PTT fault happened since the program started: a face that
  // ends must then not say it succeeded.
  bool Faulted() const { return faulted_; }
  // What went wrong with the last release, for a face that ends: "" when
  // every release was confirmed.
  const std::string& ReleaseFailure() const { return releaseFailure_; }
  bool LineOpen();
  // The radio's own word on PTT as a rig last reported it: 1 keyed, 0 not, -1 unknown.
  int RigReported() const { return reported_; }

  // "Test PTT": opens `method` in place of the line in use and keys it; "" or
  // what went wrong. EndTest follows in either case, a second later: it
  // releases and closes the test line, reopens the line in use without
  // warnings, and says what happened.
  std::string BeginTest(const PttMethod& method);
  std::string EndTest();

 private:
  bool HaveLine();
  std::string NameOf(const PttMethod& m) const;
  std::unique_ptr<PttLine> MakeLine(const PttMethod& m, std::string& why);
  std::string OpenLine();
  void Warn(const std::string& why) const;
  void WarnOpen(const std::string& why) const;
  void Fail(const std::string& why);
  void Retire();
  void ConfirmIfKeyed();
  void WatchRetired(bool wait);
  bool IsRig() const { return RowOf(method_.Kind).Slow; }

  ModemStateRecord& record_;
  PttMethod method_;
  PttMethod saved_;               // the method in force while a test runs
  std::unique_ptr<PttLine> line_;  // the line in use, or null
  BackgroundLine* rig_ = nullptr;  // line_ when it is a rig's
  bool comPort_ = false;           // line_ is the Set Up panel's port (record_.ComOpen is its mark)
  std::string name_;               // as warnings and the status bar name the line
  bool keyed_ = false;
  bool confirmed_ = false;  // serial: the key is confirmed as soon as it is set
  bool failed_ = false;     // the line in use failed and was closed
  bool quiet_ = false;      // a reconnection after a failure: says nothing unless it works
  bool alarm_ = false, faulted_ = false;
  int reported_ = -1;
  std::chrono::steady_clock::time_point keySince_, nextReconnect_;
  std::string releaseFailure_;
  // Lines given up while their release (and close) is still under way.
  struct Retired {
    std::unique_ptr<BackgroundLine> line;
    bool told = false;  // its release's outcome has been taken in
  };
  std::vector<Retired> retired_;
  std::atomic<int64_t>* dial_ = nullptr;
  std::function<void()> endTransmission_, startAudio_;
  bool awaitingConfirm_ = false;  // startAudio_ is owed for the key under way
  std::chrono::seconds watchdog_{0};
  int typed_ = 0;  // the type-ahead's length when last seen
  std::chrono::steady_clock::time_point lastTyped_;
  void WatchTyping();
};
