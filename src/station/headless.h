// SPDX-License-Identifier: GPL-3.0-or-later
// The engine without a window, as kemro-cli and the tests drive it: start-up
// over in-memory controls.
#pragma once
#include <cstddef>
#include <optional>

// The engine in its start-up state at a speed profile (as the window's first
// activation leaves it, without devices), centred at 1000 Hz or `centre`.
// The caller owns the controls (a MemoryForm) and the station texts.
void StartEngine(size_t speedIndex, std::optional<unsigned> centre);
