// The backend in force.
#include "audio/wave_device.h"

#include <utility>

namespace {
AudioBackend* Backend = nullptr;
}

AudioBackend* CurrentAudioBackend() { return Backend; }
AudioBackend* SetAudioBackend(AudioBackend* backend) { return std::exchange(Backend, backend); }
