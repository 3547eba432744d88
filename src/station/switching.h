// Switching between receive and transmit: timers, controls, devices, queues.
#pragma once

// "Tx ON" / "Tx OFF": swaps Button1's caption and switches mode.
void Button1Click();
void EnterTransmit();
void EnterReceive();

// Before the program ends: playback stopped, PTT dropped, the port and the
// capture device closed. A keyed transmitter never outlives the program.
void ShutDownStation();
