// The engine without a window, as kemro-cli and the tests drive it: start-up
// over in-memory controls, and captured audio fed one block at a time.
#pragma once
#include <cstddef>
#include <optional>

class MemoryForm;
class VirtualAudio;

// The engine in its start-up state at a speed profile (as the window's first
// activation leaves it, without devices), centred at 1000 Hz or `centre`.
// The caller owns the controls (a MemoryForm) and the station texts.
void StartEngine(size_t speedIndex, std::optional<unsigned> centre);

// One 2048-sample block recorded by the virtual input, moved into the capture
// ring by one Timer3 event, then one Timer1 event. Returns whether the
// receiver ran.
bool FeedCaptureBlock(VirtualAudio& audio, MemoryForm& form);
