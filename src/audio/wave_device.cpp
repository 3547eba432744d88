// SPDX-License-Identifier: GPL-3.0-or-later
// The backend in force and the devices chosen on it.
#include "audio/wave_device.h"

#include <utility>

namespace {
// Routes each open to the installed backend, by name or to the default device when the chosen name
// is empty. The backend pointer and the two names are shared by the whole process; the pointer is
// not owned here, so the backend must stay alive while installed.
AudioBackend* Backend = nullptr;
}

std::string ChosenInputDevice, ChosenOutputDevice;

AudioBackend* CurrentAudioBackend() { return Backend; }
// Returning the old pointer lets a caller put it back later.
AudioBackend* SetAudioBackend(AudioBackend* backend) { return std::exchange(Backend, backend); }

std::unique_ptr<WaveIn> OpenChosenInput(const WaveFormat& format, WaveNotify notify) {
  if (!Backend) return nullptr;
  if (ChosenInputDevice.empty()) return Backend->OpenInput(format, notify);
  return Backend->OpenNamedInput(ChosenInputDevice, format, notify);
}

std::unique_ptr<WaveOut> OpenChosenOutput(const WaveFormat& format, WaveNotify notify) {
  if (!Backend) return nullptr;
  if (ChosenOutputDevice.empty()) return Backend->OpenOutput(format, notify);
  return Backend->OpenNamedOutput(ChosenOutputDevice, format, notify);
}

std::string CannotOpenText(const char* what, const std::string& chosen) {
  return chosen.empty() ? std::string(what) : std::string(what) + "\n" + chosen;
}
