// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT policy. Serial lines answer at once and are driven on the UI
// thread, in order with the switching around them. A rig is driven from its
// own thread: the UI thread posts each call and goes on, and Service hears
// of failures and confirmations. The line's calls run strictly in the order
// posted, so a release always reaches the rig behind its key and before its
// close, and a failure refuses further keys but never a release.
#include "tx/ptt.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "modem/modem_state.h"
#include "platform/rig.h"
#include "platform/serial_port.h"
#include "ui/alert.h"
#include "ui/form.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto RigTimeLimit = std::chrono::seconds(3);  // hamlib's own limit is 1 s a call, no retries
constexpr auto RigPollInterval = std::chrono::seconds(1);
// While a key may be out the rig is asked more often, so that a line lost
// while transmitting stops the audio within about this long.
constexpr auto KeyedPollInterval = std::chrono::milliseconds(250);
constexpr auto ReleaseRetryPause = std::chrono::milliseconds(200);
constexpr auto ReconnectInterval = std::chrono::seconds(5);  // a failed rig is tried again this often
}  // namespace

// A line whose calls run on a thread of its own. Open, Key, Release and
// Close are posted and return at once; their outcomes come back from
// Status. Between calls the rig is asked for its dial frequency and PTT
// every RigPollInterval (KeyedPollInterval while keyed), and after each key.
class BackgroundLine : public PttLine {
 public:
  enum class Release { None, Pending, Confirmed, Failed };
  struct Report {
    std::string failure;  // the first failure of the line, or ""
    bool keyConfirmed = false;
    int reported = -1;
    Release release = Release::None;
    std::string releaseWhy;  // the last failed attempt of the release under way or failed
    std::string tuneWhy;     // why the last retuning failed, until Service takes it
    Clock::time_point releaseSince;
    bool done = false;  // the thread has ended
  };

  BackgroundLine(std::unique_ptr<PttLine> line, std::atomic<int64_t>* dial)
      : state_(std::make_shared<State>(std::move(line), dial)) {
    thread_ = std::thread([s = state_] { s->Run(); });
  }
  // Waits (bounded) for the calls posted so far, so that a release reaches
  // the rig before the program ends; a thread stuck past that is left to
  // itself and ends with its call.
  ~BackgroundLine() override {
    Finish();
    if (Wait(ReleaseLimit + RigTimeLimit)) thread_.join();
    else thread_.detach();
  }
  std::string Open() override { return Post(Op::Open); }
  std::string Key() override { return Post(Op::Key); }
  std::string Release() override { return Post(Op::Release); }
  std::string Check(int64_t*, int* keyed) override {
    const Report r = Status();
    *keyed = r.reported;
    return r.failure;
  }
  // The latest dial asked for is the one set; its failure is the line's
  // tuneWhy, not a failure of the keying.
  std::string SetDial(int64_t hz) override {
    {
      std::lock_guard<std::mutex> lock(state_->m);
      state_->tuneHz = hz;
    }
    return Post(Op::Tune);
  }
  void Close() override { Post(Op::Close); }
  // Why the last retuning failed, once; "" when it did not.
  std::string TakeTuneFailure() {
    std::lock_guard<std::mutex> lock(state_->m);
    return std::exchange(state_->report.tuneWhy, std::string());
  }
  // No more calls after those posted: the thread ends once they are done.
  void Finish() {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->stop = true;
    state_->wake.notify_all();
  }
  bool Wait(Clock::duration limit) {
    std::unique_lock<std::mutex> lock(state_->m);
    return state_->wake.wait_for(lock, limit, [this] { return state_->report.done; });
  }
  Report Status() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.m);
    if (s.report.failure.empty() && s.busy && Clock::now() - s.since > RigTimeLimit)
      s.report.failure = "no answer in " + std::to_string(RigTimeLimit.count()) + " s";
    return s.report;
  }

 private:
  enum class Op { Open, Key, Release, Check, Tune, Close };
  struct State {
    State(std::unique_ptr<PttLine> l, std::atomic<int64_t>* d) : line(std::move(l)), dial(d) {}
    void Run();
    std::string ReleaseWithRetries(std::unique_lock<std::mutex>& lock);
    std::unique_ptr<PttLine> line;  // used on the thread only
    std::atomic<int64_t>* const dial;
    bool open = false;     // thread only
    bool keySent = false;  // thread only: a key went out since the last confirmed release
    std::mutex m;
    std::condition_variable wake;  // new calls, stop, and done
    std::deque<Op> ops;
    int64_t tuneHz = 0;  // Hz, the dial the latest Tune sets
    bool stop = false, busy = false;
    Clock::time_point since;
    Report report;
  };
  std::string Post(Op op) {
    State& s = *state_;
    {
      std::lock_guard<std::mutex> lock(s.m);
      // A key after a failure is refused; a release or a close never is.
      if (op == Op::Key && !s.report.failure.empty()) return s.report.failure;
      if (op == Op::Key) s.report.keyConfirmed = false;
      if (op == Op::Release) {
        s.report.release = Release::Pending;
        s.report.releaseSince = Clock::now();
        s.report.keyConfirmed = false;
      }
      s.ops.push_back(op);
    }
    s.wake.notify_all();
    return "";
  }
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this
  std::thread thread_;
};

// The release, tried until it is confirmed or ReleaseLimit has passed: on
// the same connection first (behind a key that may still be on its way),
// then on fresh ones (a daemon restarted, a connection broken). Confirmed:
// the rig answered it and does not read keyed afterwards.
std::string BackgroundLine::State::ReleaseWithRetries(std::unique_lock<std::mutex>& lock) {
  const auto deadline = Clock::now() + ReleaseLimit;
  std::string why;
  for (;;) {
    int keyed = -1;
    lock.unlock();
    if (!open) {
      why = line->Open();
      open = why.empty();
    }
    if (open) {
      why = line->Release();
      if (why.empty()) {
        int64_t hz = 0;
        const std::string check = line->Check(&hz, &keyed);
        if (check.empty() && keyed == 1) why = "the rig still reads keyed";
        if (!check.empty()) keyed = -1;
      }
    }
    lock.lock();
    if (keyed >= 0) report.reported = keyed;
    since = Clock::now();  // each attempt has its own time limit
    if (why.empty()) return "";
    report.releaseWhy = why;
    if (Clock::now() + ReleaseRetryPause >= deadline) return why;
    lock.unlock();
    if (open) line->Close();
    open = false;
    std::this_thread::sleep_for(ReleaseRetryPause);
    lock.lock();
  }
}

void BackgroundLine::State::Run() {
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    wake.wait_for(lock, keySent ? Clock::duration(KeyedPollInterval) : Clock::duration(RigPollInterval),
                  [this] { return stop || !ops.empty(); });
    if (ops.empty() && stop) break;
    Op op = Op::Check;
    if (!ops.empty()) {
      op = ops.front();
      ops.pop_front();
    }
    const bool failed = !report.failure.empty();
    if (op == Op::Tune && (failed || !open)) {
      report.tuneWhy = failed ? report.failure : "the rig is not connected";
      continue;
    }
    if ((op == Op::Check || op == Op::Key) && (failed || !open)) continue;
    if (op == Op::Close && !open) continue;
    if (op == Op::Release && !keySent) {
      report.release = Release::Confirmed;  // nothing went out to undo
      continue;
    }
    busy = true;
    since = Clock::now();
    int64_t hz = op == Op::Tune ? tuneHz : 0;  // Hz: the dial to set, or the dial a check reads
    int keyed = -1;
    std::string why;
    if (op == Op::Release) {
      why = ReleaseWithRetries(lock);
      report.release = why.empty() ? Release::Confirmed : Release::Failed;
      if (why.empty()) keySent = false;
    } else {
      lock.unlock();
      switch (op) {
        case Op::Open: why = line->Open(); break;
        case Op::Key: why = line->Key(); break;
        case Op::Check: why = line->Check(&hz, &keyed); break;
        case Op::Tune: why = line->SetDial(hz); break;
        case Op::Close: line->Close(); break;
        case Op::Release: break;
      }
      lock.lock();
      if (op == Op::Open) open = why.empty();
      if (op == Op::Close) open = false;
      // A key that failed may still land (a slow rig): its release is owed.
      if (op == Op::Key) keySent = true;
      if (op == Op::Key && why.empty()) report.keyConfirmed = report.release != Release::Pending;
      if (op == Op::Check && why.empty()) report.reported = keyed;
    }
    // A check that ends after the line was given up reports no dial: the
    // policy has cleared it.
    if (dial && (op == Op::Check || op == Op::Close)) dial->store(op == Op::Check && why.empty() && !stop ? hz : 0);
    busy = false;
    if (op == Op::Tune) {
      report.tuneWhy = why;
      why.clear();
    }
    if (report.failure.empty()) report.failure = why;
    // The rig's own word on the keying, and on the dial, at once.
    if ((op == Op::Key || op == Op::Tune) && report.failure.empty()) ops.push_front(Op::Check);
  }
  if (open) {
    lock.unlock();
    line->Close();
    lock.lock();
  }
  line.reset();
  report.done = true;
  wake.notify_all();
}

Ptt::Ptt(ModemStateRecord& record) : record_(record) {}
Ptt::~Ptt() = default;  // the faces close it; a line left open still waits for its calls

// The described port's mark is the record's ComOpen: a reset of the record
// (Station::ResetRecord, as the CLI and the tests do) forgets the port, as
// it always has.
bool Ptt::HaveLine() {
  if (line_ && comPort_ && !record_.ComOpen) {
    line_.reset();
    comPort_ = false;
  }
  return line_ != nullptr;
}

std::string Ptt::NameOf(const PttMethod& m) const {
  switch (m.Kind) {
    case PttKind::SetUp: return record_.PttPort;
    case PttKind::None: return "none";
    case PttKind::Serial: return "serial " + m.Device + " " + SerialLineWord(m.Lines);
    case PttKind::Hamlib: return "hamlib " + std::to_string(m.Model) + " " + m.Device;
    case PttKind::Rigctld: return "rigctld " + m.Device + ":" + std::to_string(m.Port);
  }
  return "";
}

// The line for the method, not yet open; null for none (and a SetUp "NONE").
std::unique_ptr<PttLine> Ptt::MakeLine(const PttMethod& m, std::string& why) {
  switch (m.Kind) {
    case PttKind::SetUp:
      if (std::strcmp(record_.PttPort, PttPortWords[NoPttPortItem]) == 0) return nullptr;
      return MakeComPortLine(record_.PttPort);
    case PttKind::None: return nullptr;
    case PttKind::Serial: return MakeSerialDeviceLine(m.Device, m.Lines);
    case PttKind::Hamlib:
    case PttKind::Rigctld: {
      auto rig = m.Kind == PttKind::Hamlib ? MakeRigLine(m.Model, m.Device, m.Baud)
                                           : MakeRigLine(NetworkRigModel, m.Device + ":" + std::to_string(m.Port), 0);
      if (!rig) {
        why = "rig control is not built into this program";
        return nullptr;
      }
      return std::make_unique<BackgroundLine>(std::move(rig), dial_);  // a slow method's row
    }
  }
  return nullptr;
}

// Opens the method in force; "" or the reason (the line then stays closed).
std::string Ptt::OpenLine() {
  std::string why;
  auto line = MakeLine(method_, why);
  name_ = NameOf(method_);
  failed_ = false;
  reported_ = -1;
  if (!line) {
    failed_ = !why.empty();
    return why;
  }
  why = line->Open();
  if (!why.empty()) {
    failed_ = true;
    return why;
  }
  rig_ = RowOf(method_.Kind).Slow ? static_cast<BackgroundLine*>(line.get()) : nullptr;
  comPort_ = method_.Kind == PttKind::SetUp;
  if (comPort_) record_.ComOpen = true;
  line_ = std::move(line);
  return "";
}

void Ptt::Warn(const std::string& why) const { ShowAlert(StationAlertTitle, "PTT " + name_ + ": " + why); }

// The Set Up panel's port that cannot be opened says so as described.
void Ptt::WarnOpen(const std::string& why) const {
  if (method_.Kind == PttKind::SetUp) ShowAlert(StationAlertTitle, why);
  else Warn(why);
}

// The line failed: it is given up (the release posted behind whatever is
// under way, as far as the line still obeys), the transmission ends (its
// audio stops), and only then is the operator told.
void Ptt::Fail(const std::string& why) {
  faulted_ = true;
  const bool wasQuiet = quiet_;
  quiet_ = false;
  Retire();
  failed_ = true;
  if (endTransmission_) endTransmission_();
  nextReconnect_ = Clock::now() + ReconnectInterval;
  if (!wasQuiet) Warn(why);
}

// Gives up the line in use: released first when keyed, then closed. A
// rig's line finishes that on its own thread, watched by Service.
void Ptt::Retire() {
  awaitingConfirm_ = false;
  if (!HaveLine()) return;
  if (keyed_) line_->Release();  // a serial failure here changes nothing: the line goes anyway
  keyed_ = false;
  confirmed_ = false;
  line_->Close();
  if (comPort_) record_.ComOpen = false;
  comPort_ = false;
  if (rig_) {
    line_.release();
    rig_->Finish();
    retired_.push_back({std::unique_ptr<BackgroundLine>(rig_)});
  }
  line_.reset();
  rig_ = nullptr;
  reported_ = -1;
  if (dial_) dial_->store(0);
}

// The releases of lines given up: the operator is told of one that failed,
// and of one still unconfirmed after ReleaseWarnAfter (the alarm stays
// until a release succeeds).
void Ptt::WatchRetired(bool wait) {
  for (auto it = retired_.begin(); it != retired_.end();) {
    BackgroundLine& l = *it->line;
    if (wait) l.Wait(ReleaseLimit + RigTimeLimit);
    const BackgroundLine::Report r = l.Status();
    if (r.release == BackgroundLine::Release::Pending && !r.done) {
      if (Clock::now() - r.releaseSince > ReleaseWarnAfter) alarm_ = true;
      ++it;
      continue;
    }
    if (!it->told) {  // once per line: its close may still take a while
      it->told = true;
      if (r.release == BackgroundLine::Release::Failed || r.release == BackgroundLine::Release::Pending) {
        const std::string why = r.releaseWhy.empty() ? "no answer" : r.releaseWhy;
        releaseFailure_ = "the release failed (" + why + "); the transmitter may still be keyed";
        alarm_ = faulted_ = true;
        Warn(releaseFailure_);
      } else if (r.release == BackgroundLine::Release::Confirmed) {
        alarm_ = false;
        releaseFailure_.clear();
      }
    }
    if (!r.done) {
      ++it;  // released; its close still to come
      continue;
    }
    it = retired_.erase(it);
  }
}

void Ptt::Open() {
  Close();
  const std::string why = OpenLine();
  if (!why.empty()) WarnOpen(why);
}

void Ptt::OpenComPort() {
  if (method_.Kind == PttKind::SetUp) Open();
}

void Ptt::CloseComPort() {
  if (method_.Kind == PttKind::SetUp) Close();
}

bool Ptt::Key() {
  if (failed_ && !HaveLine() && method_.Kind != PttKind::SetUp) {
    // Tx ON after a failure: the method is opened again first. (The Set Up
    // panel's port keeps its described way: audio without it.)
    if (const std::string why = OpenLine(); !why.empty()) {
      faulted_ = true;
      WarnOpen(why);
      return false;
    }
  }
  quiet_ = false;  // the operator's Tx ON: whatever fails now is told
  awaitingConfirm_ = true;
  if (HaveLine()) {
    keyed_ = true;
    confirmed_ = rig_ == nullptr;
    keySince_ = Clock::now();
    if (const std::string why = line_->Key(); !why.empty()) {
      awaitingConfirm_ = false;
      Fail(why);
      return false;
    }
  }
  ConfirmIfKeyed();
  return true;
}

void Ptt::ConfirmIfKeyed() {
  if (!awaitingConfirm_ || !KeyConfirmed()) return;
  awaitingConfirm_ = false;
  if (startAudio_) startAudio_();
}

bool Ptt::KeyConfirmed() const {
  if (!line_) return true;
  if (!keyed_) return false;
  if (!rig_) return confirmed_;
  return rig_->Status().keyConfirmed;
}

void Ptt::Release() {
  if (!HaveLine()) return;
  keyed_ = false;
  confirmed_ = false;
  awaitingConfirm_ = false;
  if (const std::string why = line_->Release(); !why.empty()) Fail(why);
}

void Ptt::Close(bool wait) {
  Retire();
  WatchRetired(wait);
}

// Any change of the type-ahead's length is the operator at work: typed,
// pasted, a macro inserted, or the box cleared.
void Ptt::WatchTyping() {
  const auto now = Clock::now();
  const int typed = Ui.Memo4 ? Ui.Memo4->Length() : 0;
  if (!record_.Transmitting || typed != typed_) {
    typed_ = typed;
    lastTyped_ = now;
    return;
  }
  if (watchdog_.count() <= 0 || now - lastTyped_ < watchdog_) return;
  lastTyped_ = now;
  if (endTransmission_) endTransmission_();
  const long s = static_cast<long>(watchdog_.count());
  const std::string span = s % 60 ? std::to_string(s) + " s" : std::to_string(s / 60) + " min";
  ShowAlert(StationAlertTitle, "Transmit watchdog: nothing was typed for " + span + "; the transmission has ended");
}

void Ptt::Service() {
  WatchTyping();
  WatchRetired(false);
  if (!HaveLine()) {
    // A rig that failed is tried again now and then while receiving, and
    // says nothing unless it is back.
    if (failed_ && IsRig() && !keyed_ && Clock::now() >= nextReconnect_) {
      nextReconnect_ = Clock::now() + ReconnectInterval;
      quiet_ = OpenLine().empty();
    }
    return;
  }
  if (rig_) {
    const BackgroundLine::Report r = rig_->Status();
    reported_ = r.reported;
    if (quiet_ && r.reported >= 0) quiet_ = false;  // the rig answers again
    if (r.release == BackgroundLine::Release::Failed) {
      // Tx OFF's release failed: the line is given up, and its report of
      // the release (below, from the lines given up) is the warning.
      faulted_ = true;
      Retire();
      failed_ = true;
      nextReconnect_ = Clock::now() + ReconnectInterval;
      WatchRetired(false);
      return;
    }
    if (r.release == BackgroundLine::Release::Confirmed) {
      alarm_ = false;
      releaseFailure_.clear();
    } else if (r.release == BackgroundLine::Release::Pending && Clock::now() - r.releaseSince > ReleaseWarnAfter) {
      alarm_ = true;
    }
    if (!r.failure.empty()) {
      Fail(r.failure);
      return;
    }
    if (const std::string why = rig_->TakeTuneFailure(); !why.empty()) Warn("cannot set the dial: " + why);
    if (keyed_ && !r.keyConfirmed && Clock::now() - keySince_ > KeyLimit) {
      Fail("the key was not confirmed in " + std::to_string(KeyLimit.count()) + " s");
      return;
    }
    ConfirmIfKeyed();
    return;
  }
  if (!keyed_) return;
  int64_t hz = 0;
  int keyed = reported_;
  if (const std::string why = line_->Check(&hz, &keyed); !why.empty()) Fail(why);
}

std::string Ptt::SetDial(int64_t hz) {
  if (!IsRig()) return "no rig control: the PTT method is " + NameOf(method_);
  if (!HaveLine() || !rig_) return "the rig " + name_ + " is not connected";
  return rig_->SetDial(hz);
}

std::string Ptt::State() const {
  if (alarm_) return "release unconfirmed";
  if (failed_ || quiet_) return "failed";
  if (reported_ == 1) return "keyed";
  return "";
}

std::string Ptt::StatusText() const {
  const std::string s = method_.Kind == PttKind::SetUp && !line_ ? std::string(record_.PttPort) : NameOf(method_);
  const std::string state = State();
  return state.empty() ? s : s + " (" + state + ")";
}

bool Ptt::LineOpen() { return HaveLine(); }

std::string Ptt::BeginTest(const PttMethod& method) {
  Close();
  saved_ = method_;
  method_ = method;
  std::string why = OpenLine();
  if (why.empty() && !line_) why = "nothing is keyed";
  if (why.empty()) {
    keyed_ = true;
    why = line_->Key();
  }
  return why.empty() ? "" : "PTT " + name_ + ": " + why;
}

std::string Ptt::EndTest() {
  std::string why;
  if (line_) {
    int64_t hz = 0;
    int keyed = -1;
    why = line_->Check(&hz, &keyed);
    keyed_ = false;
    if (rig_) {
      line_->Release();
      line_->Close();
      rig_->Finish();
      rig_->Wait(ReleaseLimit + RigTimeLimit);
      const BackgroundLine::Report r = rig_->Status();
      if (why.empty() && r.release != BackgroundLine::Release::Confirmed) why = r.releaseWhy.empty() ? "no answer" : r.releaseWhy;
      line_.reset();
      rig_ = nullptr;
    } else {
      if (why.empty()) why = line_->Release();
      Close();
    }
  }
  const std::string name = name_;
  method_ = saved_;
  OpenLine();
  return why.empty() ? "PTT " + name + ": keyed for 1 s and released" : "PTT " + name + ": " + why;
}
