// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's dial frequency as rig control last reported it, for the window
// and the receive log. Written by the rig's own thread, read anywhere.
#pragma once
#include <atomic>
#include <cstdint>

// Hz; 0 when no rig reports it (no rig control, or the rig stopped answering).
inline std::atomic<int64_t> DialFrequencyHz{0};
