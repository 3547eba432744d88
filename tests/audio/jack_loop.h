// SPDX-License-Identifier: GPL-3.0-or-later
// The sound card of the device tests: the JACK loop servers that the test run
// starts with scripts/jack-loopback.sh, reached through ALSA's default device.
// KEMRO_JACK_DIR, KEMRO_JACK_8K and KEMRO_JACK_48K come from the build.
#pragma once
#include <cstdlib>
#include <string>

constexpr const char* JackServer8k = KEMRO_JACK_8K;    // paced at 8000 samples/s
constexpr const char* JackServer48k = KEMRO_JACK_48K;  // 48000: the engine's rate is converted
constexpr const char* NoJackServer = "kemro-nobody";   // never started
// Named ALSA devices on the loop: A shares the default's channel, B has its own.
constexpr const char* RadioA = "kemro_radio_a";
constexpr const char* RadioB = "kemro_radio_b";

// Points this process, and the programs it starts, at `server`. Takes effect
// for a PortAudioBackend made afterwards.
inline void UseJackServer(const char* server) {
  setenv("ALSA_CONFIG_PATH", (std::string(KEMRO_JACK_DIR) + "/asound.conf").c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", server, 1);
}
