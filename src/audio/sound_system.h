// SPDX-License-Identifier: GPL-3.0-or-later
// What the PortAudio backend needs of the operating system and of ALSA, kept
// apart so that the backend itself is plain PortAudio and C++.
#pragma once
#include <chrono>
#include <memory>
#include <string>

// While alive, standard error goes to the null device: PortAudio and JACK's
// library print a dozen lines for a device that fails to open, which the
// engine reports in its own words.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;  // the descriptor standard error had, or -1
};

// A count that the audio callbacks raise and the UI thread waits on; Post
// takes no lock, so a callback may call it.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void Post();
  // True once posted (all posts since the last wait count as one), false at
  // `until` or when a signal interrupts the wait.
  bool WaitUntil(std::chrono::steady_clock::time_point until);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs `call`; an abort inside it (an assertion of the sound library) ends
// the call instead of the program. For the process's last clean-up only:
// what the call held is not given back.
void CallWithoutAbort(void (*call)());

// The sound library's own messages silenced (ALSA names every device that
// fails to open on standard error).
void QuietSoundLibrary();
// False when the ALSA configuration has neither a default device nor a card,
// as in a bare container: PortAudio's device scan aborts there.
bool SoundSystemUsable();
// The ALSA id of card n ("PCH", "CODEC"), or "" when it has none (or there
// is no ALSA).
std::string SoundCardId(int card);
