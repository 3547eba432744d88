// The PTT policy. Serial lines answer at once and are driven on the UI
// thread, in order with the switching around them. A rig is driven from its
// own thread: the UI thread posts each call and goes on, and ServicePtt
// hears of failures. The line's calls run strictly in the order posted, so
// a release always reaches the rig before its close.
#include "tx/ptt.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "modem/modem_state.h"
#include "platform/rig.h"
#include "platform/serial_port.h"
#include "ui/alert.h"
#include "ui/form.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto RigTimeLimit = std::chrono::seconds(3);  // hamlib's own limit is 1 s a call, no retries
constexpr auto RigPollInterval = std::chrono::seconds(1);

// A line whose calls run on a thread of its own. Open, Key and Release are
// posted and return at once; their failures, and a call that outlasts the
// time limit, come back from Check. Between calls the rig is asked for its
// dial frequency and PTT every RigPollInterval, and after each key and release.
class BackgroundLine : public PttLine {
 public:
  BackgroundLine(std::unique_ptr<PttLine> line, std::atomic<int64_t>* dial)
      : state_(std::make_shared<State>(std::move(line), dial)) {
    thread_ = std::thread([s = state_] { s->Run(); });
  }
  // Waits for the calls posted so far, so that a release reaches the rig
  // before the program ends; a rig stuck past the time limit, or one that
  // has failed, is left to its thread, which ends with its call.
  ~BackgroundLine() override {
    std::unique_lock<std::mutex> lock(state_->m);
    state_->stop = true;
    state_->wake.notify_one();
    const auto limit = state_->failure.empty() ? Clock::duration(RigTimeLimit) : Clock::duration::zero();
    const bool done = state_->wake.wait_for(lock, limit, [this] { return state_->done; });
    lock.unlock();
    if (done) thread_.join();
    else thread_.detach();
  }
  std::string Open() override { return Post(Op::Open); }
  std::string Key() override { return Post(Op::Key); }
  std::string Release() override { return Post(Op::Release); }
  std::string Check(int64_t*, int* keyed) override {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.m);
    *keyed = s.reported;
    if (s.failure.empty() && s.busy && Clock::now() - s.since > RigTimeLimit)
      s.failure = "no answer in " + std::to_string(RigTimeLimit.count()) + " s";
    return s.failure;
  }
  void Close() override { Post(Op::Close); }

 private:
  enum class Op { Open, Key, Release, Check, Close };
  struct State {
    State(std::unique_ptr<PttLine> l, std::atomic<int64_t>* d) : line(std::move(l)), dial(d) {}
    void Run();
    std::unique_ptr<PttLine> line;  // used on the thread only
    std::atomic<int64_t>* const dial;
    std::mutex m;
    std::condition_variable wake;  // new calls, stop, and done
    std::deque<Op> ops;
    bool stop = false, done = false, open = false, busy = false;
    Clock::time_point since;
    std::string failure;  // the first failure; after it only the close is carried out
    int reported = -1;
  };
  std::string Post(Op op) {
    State& s = *state_;
    {
      std::lock_guard<std::mutex> lock(s.m);
      if (!s.failure.empty() && op != Op::Close) return s.failure;
      s.ops.push_back(op);
    }
    s.wake.notify_all();
    return "";
  }
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this
  std::thread thread_;
};

void BackgroundLine::State::Run() {
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    wake.wait_for(lock, RigPollInterval, [this] { return stop || !ops.empty(); });
    if (ops.empty() && stop) break;
    Op op = Op::Check;
    if (!ops.empty()) {
      op = ops.front();
      ops.pop_front();
    }
    if ((!failure.empty() && op != Op::Close) || (op != Op::Open && !open)) continue;
    busy = true;
    since = Clock::now();
    lock.unlock();
    int64_t hz = 0;
    int keyed = -1;
    std::string why;
    switch (op) {
      case Op::Open: why = line->Open(); break;
      case Op::Key: why = line->Key(); break;
      case Op::Release: why = line->Release(); break;
      case Op::Check: why = line->Check(&hz, &keyed); break;
      case Op::Close: line->Close(); break;
    }
    lock.lock();
    // A check that ends after the line was given up reports no dial: the
    // policy has cleared it.
    if (dial && (op == Op::Check || op == Op::Close)) dial->store(op == Op::Check && why.empty() && !stop ? hz : 0);
    busy = false;
    if (op == Op::Open) open = why.empty();
    if (op == Op::Close) open = false;
    if (op == Op::Check && why.empty()) reported = keyed;
    if (failure.empty()) failure = why;
    // The rig's own word on the keying, at once.
    if ((op == Op::Key || op == Op::Release) && why.empty()) ops.push_front(Op::Check);
  }
  line.reset();
  done = true;
  wake.notify_all();
}

PttMethod Method;
std::unique_ptr<PttLine> Line;  // the line in use, or null
std::string LineName;           // as warnings and the status bar name it
bool Keyed = false;
bool Failed = false;  // the line in use failed and was closed
bool Background = false;
int Reported = -1;
std::atomic<int64_t>* Dial = nullptr;
void (*EndTransmission)() = nullptr;
PttMethod SavedMethod;  // the method in force while a test runs

// The described port's record is ModemState.ComOpen: a reset of the record
// (ResetModemState, as the CLI and the tests do) forgets the port, as it
// always has.
bool HaveLine() {
  if (Line && Method.Kind == PttKind::SetUp && !ModemState.ComOpen) Line.reset();
  return Line != nullptr;
}

std::string NameOf(const PttMethod& m) {
  switch (m.Kind) {
    case PttKind::SetUp: return ModemState.PttPort;
    case PttKind::None: return "none";
    case PttKind::Serial: return "serial " + m.Device + " " + SerialLineWord(m.Lines);
    case PttKind::Hamlib: return "hamlib " + std::to_string(m.Model) + " " + m.Device;
    case PttKind::Rigctld: return "rigctld " + m.Device + ":" + std::to_string(m.Number);
  }
  return "";
}

// The line for the method, not yet open; null for none (and a SetUp "NONE").
std::unique_ptr<PttLine> MakeLine(const PttMethod& m, std::string& why) {
  switch (m.Kind) {
    case PttKind::SetUp:
      if (std::strcmp(ModemState.PttPort, PttPortWords[NoPttPortItem]) == 0) return nullptr;
      return MakeComPortLine();
    case PttKind::None: return nullptr;
    case PttKind::Serial: return MakeSerialDeviceLine(m.Device, m.Lines);
    case PttKind::Hamlib:
    case PttKind::Rigctld: {
      auto rig = m.Kind == PttKind::Hamlib ? MakeRigLine(m.Model, m.Device, m.Number)
                                           : MakeRigLine(NetworkRigModel, m.Device + ":" + std::to_string(m.Number), 0);
      if (!rig) {
        why = "rig control is not built into this program";
        return nullptr;
      }
      return std::make_unique<BackgroundLine>(std::move(rig), Dial);
    }
  }
  return nullptr;
}

// Opens the method in force; "" or the reason (the line then stays closed).
std::string OpenLine() {
  std::string why;
  auto line = MakeLine(Method, why);
  LineName = NameOf(Method);
  Failed = false;
  Reported = -1;
  if (!line) {
    Failed = !why.empty();
    return why;
  }
  why = line->Open();
  if (!why.empty()) {
    Failed = true;
    return why;
  }
  Background = Method.Kind == PttKind::Hamlib || Method.Kind == PttKind::Rigctld;
  Line = std::move(line);
  return "";
}

void Warn(const std::string& why) { ShowAlert(StationAlertTitle, "PTT " + LineName + ": " + why); }

// The Set Up panel's port that cannot be opened says so as described.
void WarnOpen(const std::string& why) {
  if (Method.Kind == PttKind::SetUp) ShowAlert(StationAlertTitle, why);
  else Warn(why);
}

// The line failed: closed at once (released first, as far as it still
// obeys), the operator told, and a transmission ends in receive.
void Fail(const std::string& why) {
  ClosePtt();
  Failed = true;
  Warn(why);
  if (EndTransmission) EndTransmission();
}
}  // namespace

void SetPttMethod(const PttMethod& method) { Method = method; }
const PttMethod& PttMethodInForce() { return Method; }
void SetPttFailureHandler(void (*endTransmission)()) { EndTransmission = endTransmission; }
void SetDialFrequencySink(std::atomic<int64_t>* sink) { Dial = sink; }

void OpenPtt() {
  ClosePtt();
  const std::string why = OpenLine();
  if (!why.empty()) WarnOpen(why);
}

void OpenComPort() {
  if (Method.Kind == PttKind::SetUp) OpenPtt();
}

void CloseComPort() {
  if (Method.Kind == PttKind::SetUp) ClosePtt();
}

void KeyPtt() {
  if (!HaveLine()) return;
  Keyed = true;
  if (const std::string why = Line->Key(); !why.empty()) Fail(why);
}

void ReleasePtt() {
  if (!HaveLine()) return;
  Keyed = false;
  if (const std::string why = Line->Release(); !why.empty()) Fail(why);
}

void ClosePtt() {
  if (!HaveLine()) return;
  if (Keyed) Line->Release();  // a failure here changes nothing: the line goes anyway
  Keyed = false;
  Line->Close();
  Line.reset();  // a rig's thread finishes the release and close first
  Reported = -1;
  if (Dial) Dial->store(0);  // also when a stuck rig's thread was left to itself
}

void ServicePtt() {
  if (!HaveLine() || !(Background || Keyed)) return;
  int64_t hz = 0;
  int keyed = Reported;
  const std::string why = Line->Check(&hz, &keyed);
  Reported = keyed;
  if (!why.empty()) Fail(why);
}

std::string PttStatusText() {
  std::string s = Method.Kind == PttKind::SetUp && !Line ? std::string(ModemState.PttPort) : NameOf(Method);
  if (Failed) s += " (failed)";
  else if (Reported == 1) s += " (keyed)";
  return s;
}

int RigReportedPtt() { return Reported; }

bool PttLineOpen() { return HaveLine(); }

std::string BeginPttTest(const PttMethod& method) {
  ClosePtt();
  SavedMethod = Method;
  Method = method;
  std::string why = OpenLine();
  if (why.empty() && !Line) why = "nothing is keyed";
  if (why.empty()) {
    Keyed = true;
    why = Line->Key();
  }
  return why.empty() ? "" : "PTT " + LineName + ": " + why;
}

std::string EndPttTest() {
  std::string why;
  if (Line) {
    int64_t hz = 0;
    int keyed = -1;
    why = Line->Check(&hz, &keyed);
    if (why.empty()) why = Line->Release();
    Keyed = false;
    ClosePtt();
  }
  const std::string name = LineName;
  Method = SavedMethod;
  OpenLine();
  return why.empty() ? "PTT " + name + ": keyed for 1 s and released" : "PTT " + name + ": " + why;
}
