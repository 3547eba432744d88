// The windows of the speed in force: the Morse ramp, the symbol envelope, the
// tone window and the input window, built into the shared record.
#pragma once

// Built from the SymbolLen and profile in force; a speed change builds them
// in this order.
void BuildCwRamp();
void BuildShapeWindow();
void BuildToneWindow();
void BuildInputWindow();
