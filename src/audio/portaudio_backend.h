// SPDX-License-Identifier: GPL-3.0-or-later
// The device contract on real sound cards through PortAudio: the system's
// default or a named input and output, seen by the engine as 8000 samples/s,
// 16-bit mono.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>

#include "audio/sound_system.h"
#include "audio/wave_device.h"

// One per process, alive while devices are open. A device that rejects the
// engine's rate runs at its own default rate and is converted on the way.
class PortAudioBackend : public AudioBackend {
 public:
  PortAudioBackend();  // initialises PortAudio with its diagnostics silenced
  ~PortAudioBackend() override;
  PortAudioBackend(const PortAudioBackend&) = delete;
  PortAudioBackend& operator=(const PortAudioBackend&) = delete;

  std::unique_ptr<WaveOut> OpenOutput(const WaveFormat& format, WaveNotify notify) override;
  std::unique_ptr<WaveIn> OpenInput(const WaveFormat& format, WaveNotify notify) override;
  std::vector<AudioDeviceName> ListDevices() override;
  std::unique_ptr<WaveOut> OpenNamedOutput(const std::string& name, const WaveFormat& format,
                                           WaveNotify notify) override;
  std::unique_ptr<WaveIn> OpenNamedInput(const std::string& name, const WaveFormat& format,
                                         WaveNotify notify) override;

  // Blocks until a device has reported a buffer since the last call (true),
  // or until `until` or a signal (false): lets a polling loop react to a
  // notification at once.
  bool WaitForNotification(std::chrono::steady_clock::time_point until);
  std::string OpenFailure() const override { return failure_; }

  class Stream;

 private:
  int Find(const std::string& name, bool input) const;  // PortAudio's device index, or -1
  bool initialised_ = false;
  WakeSignal wake_;  // posted after every notification
  std::atomic<bool> lostSeen_{false};  // a device of this backend was lost
  std::string failure_;  // of the last open that failed
};

// The stable name of an ALSA device that PortAudio calls `name`: a card's
// "DESCRIPTION (hw:N,M)" becomes "hw:CARD=ID,DEV=M" with the card's ALSA id
// (from cardId(N), which stays with the card whatever its number), and any
// other device ("default", "pulse", "pipewire", a configured PCM) keeps its name.
std::string StableAlsaName(const std::string& name, const std::function<std::string(int card)>& cardId);
