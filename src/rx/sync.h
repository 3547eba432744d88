// SPDX-License-Identifier: GPL-3.0-or-later
// Symbol timing: the energy of History in 128 columns on the sync display,
// AutoSync onto the energy dip, and the operator's click.
#pragma once

struct Receiver;
struct SpeedSetup;

enum class MouseButton { Left, Right, Middle };

// Paints the sync display black, outlined with the canvas's current pen.
void ClearSyncDisplay(Receiver& r);
// Draws the column energies and the SyncOffset marker; with AutoSyncOn moves
// SyncOffset to the dip in the first symbol when the second symbol's dip
// lies 61..67 columns after it.
void UpdateSyncDisplay(Receiver& r, const SpeedSetup& s);
// A left click at column x of the first symbol (0..63) sets SyncOffset there.
void Image2MouseUp(Receiver& r, const SpeedSetup& s, MouseButton button, int x);
