// Symbol timing: the energy of History in 128 columns on the sync display
// Image2, AutoSync onto the energy dip, and the operator's click.
#pragma once

enum class MouseButton { Left, Right, Middle };

// Paints Image2 black, outlined with the canvas's current pen.
void ClearSyncDisplay();
// Draws the column energies and the SyncOffset marker; with AutoSyncOn moves
// SyncOffset to the dip in the first symbol when the second symbol's dip
// lies 61..67 columns after it.
void UpdateSyncDisplay();
// A left click at column x of the first symbol (0..63) sets SyncOffset there.
void Image2MouseUp(MouseButton button, int x);
