// SPDX-License-Identifier: GPL-3.0-or-later
// A rig keyed by CAT through hamlib. Each call blocks for at most the port's
// time limit; the PTT policy makes these calls on a thread of their own.
#include "platform/hamlib_rig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>

#include "platform/process.h"
#include "platform/rig_guardian.h"

namespace {
constexpr int TimeoutMs = 1000;  // per exchange with the rig; hamlib retries none

bool Unsupported(int r) { return r == -RIG_ENAVAIL || r == -RIG_ENIMPL; }

class HamlibLine : public PttLine {
 public:
  HamlibLine(int model, std::string port, int baud) : model_(model), port_(std::move(port)), baud_(baud) {}
  ~HamlibLine() override { Close(); }

  std::string Open() override {
    rig_ = rig_init(model_);
    if (!rig_) return "hamlib has no rig model " + std::to_string(model_);
    rig_set_conf(rig_, rig_token_lookup(rig_, "rig_pathname"), port_.c_str());
    rig_set_conf(rig_, rig_token_lookup(rig_, "timeout"), std::to_string(TimeoutMs).c_str());
    rig_set_conf(rig_, rig_token_lookup(rig_, "retry"), "0");
    if (baud_) rig_set_conf(rig_, rig_token_lookup(rig_, "serial_speed"), std::to_string(baud_).c_str());
    // Keyed by CAT: a model that names no PTT of its own (the dummy rig) is told so.
    if (rig_->caps->ptt_type == RIG_PTT_NONE) rig_set_conf(rig_, rig_token_lookup(rig_, "ptt_type"), "RIG");
    // Every check asks the rig: hamlib would otherwise answer from what it
    // last heard for up to 500 ms, and a rig released by its own timer or
    // front panel would still read keyed.
    rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
    const int r = Errno(rig_open(rig_));
    if (r == RIG_OK) return "";
    rig_cleanup(rig_);
    rig_ = nullptr;
    return Text(r);
  }

  std::string Key() override { return Text(Errno(rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_ON))); }
  std::string Release() override { return Text(Errno(rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF))); }

  std::string Check(int64_t* dialHz, int* keyed) override {
    freq_t f = 0;
    int r = Errno(rig_get_freq(rig_, RIG_VFO_CURR, &f));
    if (r == RIG_OK) *dialHz = static_cast<int64_t>(f);
    else if (!Unsupported(r)) return Text(r);
    ptt_t p = RIG_PTT_OFF;
    r = Errno(rig_get_ptt(rig_, RIG_VFO_CURR, &p));
    if (r == RIG_OK) *keyed = p != RIG_PTT_OFF;
    else if (!Unsupported(r)) return Text(r);
    return "";
  }

  std::string SetDial(int64_t hz) override {
    return Text(Errno(rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hz))));
  }

  void Close() override {
    if (!rig_) return;
    rig_close(rig_);
    rig_cleanup(rig_);
    rig_ = nullptr;
  }

 private:
  // The system's reason for the last call, taken before anything else can change it.
  int Errno(int r) {
    err_ = r == RIG_OK ? 0 : errno;
    return r;
  }
  // One line: hamlib's words for the code, and for an IO error the
  // system's reason ("IO error: Connection refused"); after other codes
  // errno holds whatever hamlib left in it.
  std::string Text(int r) const {
    if (r == RIG_OK) return "";
    std::string text = rigerror2(r);
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) text = "hamlib error " + std::to_string(-r);
    if (r == -RIG_EIO && err_ != 0) text += std::string(": ") + std::strerror(err_);
    return text;
  }

  const int model_;
  const std::string port_;
  const int baud_;
  RIG* rig_ = nullptr;
  int err_ = 0;
};

// Beside the program (the build tree), else where it is installed.
std::string GuardianPath() {
  const std::string here = ExecutableFolder();
  const std::string beside = here + "/" + GuardianProgram;
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) return beside;
  return here + "/" KEMRO_GUARDIAN_FROM_BIN "/" + GuardianProgram;
}

std::string Guardian;  // set once by UseHamlib

std::unique_ptr<PttLine> MakeGuardedLine(int model, const std::string& port, int baud) {
  return MakeGuardedRigLine(Guardian, model, port, baud);
}

int AddModel(const rig_caps* caps, rig_ptr_t list) {
  static_cast<std::vector<RigModel>*>(list)->push_back(
      {static_cast<int>(caps->rig_model), caps->mfg_name ? caps->mfg_name : "", caps->model_name ? caps->model_name : ""});
  return 1;  // go on
}
}  // namespace

std::unique_ptr<PttLine> MakeHamlibLine(int model, const std::string& port, int baud) {
  return std::make_unique<HamlibLine>(model, port, baud);
}

void UseHamlib() {
  UseHamlibHere();
  Guardian = GuardianPath();
  SetRigLineMaker(MakeGuardedLine);
}

void UseHamlibHere() {
  // hamlib switches LC_NUMERIC to "C" around its calls and then uses the
  // name of the locale it replaced, which that switch has freed unless it was
  // "C" already. Numbers are the C locale's everywhere in this program.
  std::setlocale(LC_NUMERIC, "C");
  rig_set_debug(RIG_DEBUG_NONE);
}

std::vector<RigModel> HamlibRigModels() {
  rig_set_debug(RIG_DEBUG_NONE);
  rig_load_all_backends();
  std::vector<RigModel> list;
  rig_list_foreach(AddModel, &list);
  std::sort(list.begin(), list.end(), [](const RigModel& a, const RigModel& b) { return a.Number < b.Number; });
  return list;
}
