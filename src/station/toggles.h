// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's switches and the frequency pointer, as the window's handlers
// call them. Each toggle's caption names the action its next click performs.
#pragma once

void Button2Click();  // "Test On" / "Test Off"
void Button3Click();  // "CW I/D"
void Button4Click();  // "AFC Off" / "AFC On"
void Button5Click();  // "Print Off" / "Print On"
void Button6Click();  // "AutoSync Off" / "AutoSync On"
void Button9Click();  // "Tune Up" / "Tune Up Cancel"
void TrackBar1Change();
void RadioGroup3Click();

// Frequency pointed at by x pixels into the 320-pixel strip: 802..1112 Hz over
// the strip, beyond it for positions outside (a held button reports those).
int PointedFrequency(int x);
void Image1MouseMove(int x);  // readout panel shows the pointed frequency
void Image1MouseUp(int x);    // the centre moves there, clamped to the strip
void FormMouseMove();         // readout panel hidden
