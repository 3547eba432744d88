// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli send, listen and devices: the engine on the sound card.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "audio/portaudio_backend.h"
#include "ui/form.h"

// Transmits what encode would write for the same words, then exits with 0.
// ExitRefused when the engine refused or the output cannot be opened,
// ExitBadInput for bad words, 128 + the signal number when interrupted.
int RunSend(const std::vector<std::string>& args);
// Streams the decoded text to standard output until SIGINT or SIGTERM, then
// exits with 0; ExitBadInput for bad words.
int RunListen(const std::vector<std::string>& args);
// Lists the inputs, then the outputs: "input<TAB>NAME<TAB>DESCRIPTION";
// with none, says so and returns ExitRefused.
int RunDevices(const std::vector<std::string>& args);

struct CliCommand;
const CliCommand& SendCommand();
const CliCommand& ListenCommand();
const CliCommand& DevicesCommand();

// The faces' real-time loop: fires the form's enabled timers until `done`
// says so or a live face has caught SIGINT or SIGTERM. Each timer
// ticks a full interval after its previous tick ended; every enabled timer
// also ticks at once when a device of `audio` has reported a buffer, so a
// played buffer is refilled without waiting out the 10 ms poll. PTT is
// serviced on every turn.
//
// With `sleep`, the receive timers sleep as the window's do: Timer3 while it
// finds nothing to move, until a device reports (or, to notice a lost
// device, the 100 ms poll ends); Timer1 while no symbol waits, until Timer3
// moves a block. The handlers set the flags.
struct ReceiveSleep {
  bool Capture = false;  // Timer3 asleep
  bool Run = false;      // Timer1 asleep
};
void RunTimers(MemoryForm& form, PortAudioBackend& audio, const std::function<bool()>& done,
               ReceiveSleep* sleep = nullptr);
