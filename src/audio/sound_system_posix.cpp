// SPDX-License-Identifier: GPL-3.0-or-later
// The PortAudio backend's operating-system edges on Linux and other POSIX
// systems: descriptors, a semaphore, the abort guard, and ALSA when built with it.
#include "audio/sound_system.h"

#include <fcntl.h>
#include <semaphore.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#ifdef KEMRO_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Redirects only when the old descriptor was saved; otherwise the destructor would have nothing
  // to restore.
  if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

struct WakeSignal::State {
  sem_t count;
};

WakeSignal::WakeSignal() : state_(std::make_unique<State>()) { sem_init(&state_->count, 0, 0); }
WakeSignal::~WakeSignal() { sem_destroy(&state_->count); }
void WakeSignal::Post() { sem_post(&state_->count); }

bool WakeSignal::WaitUntil(std::chrono::steady_clock::time_point until) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  // Splits the nanosecond count for timespec: 2500000000 becomes 2 s and 500000000 ns.
  const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  // steady_clock is CLOCK_MONOTONIC.
  if (sem_clockwait(&state_->count, CLOCK_MONOTONIC, &t) != 0) return false;
  // The wait above took one post; this takes the rest. After three posts, one call returns true
  // and the next blocks.
  while (sem_trywait(&state_->count) == 0) {
  }
  return true;
}

namespace {
sigjmp_buf AbortJump;
void JumpOutOfAbort(int) { siglongjmp(AbortJump, 1); }
}  // namespace

void CallWithoutAbort(void (*call)()) {
  struct sigaction sa {}, old {};
  sa.sa_handler = JumpOutOfAbort;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, &old);
  // The second argument saves the signal mask, so the jump out of the handler also unblocks
  // SIGABRT, which is blocked while the handler runs.
  if (sigsetjmp(AbortJump, 1) == 0) call();
  sigaction(SIGABRT, &old, nullptr);
}

#ifdef KEMRO_HAVE_ALSA
namespace {
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietSoundLibrary() { snd_lib_error_set_handler(IgnoreAlsaError); }

bool SoundSystemUsable() {
  int card = -1;
  // Starting from -1 asks for the first card; card stays -1 when there is none.
  if (snd_card_next(&card) == 0 && card >= 0) return true;
  snd_config_t* node = nullptr;
  return snd_config_update() >= 0 && snd_config && snd_config_search(snd_config, "pcm.default", &node) >= 0;
}

std::string SoundCardId(int card) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) return "";
  snd_ctl_card_info_t* info = nullptr;
  snd_ctl_card_info_malloc(&info);
  std::string id;
  if (info && snd_ctl_card_info(ctl, info) == 0) id = snd_ctl_card_info_get_id(info);
  snd_ctl_card_info_free(info);
  snd_ctl_close(ctl);
  return id;
}
#else
void QuietSoundLibrary() {}
bool SoundSystemUsable() { return true; }
std::string SoundCardId(int) { return ""; }
#endif
