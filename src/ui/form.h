// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the main window that the engine reaches, as contracts. The
// window fills this with adapters over its widgets; MemoryForm fills it with
// in-memory controls for the CLI and the tests.
#pragma once
#include <memory>

#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/text_box.h"

// The Set Up panel's PTT port words by RadioGroup1 item: four serial ports
// and none. The window's captions, the in-memory form, "QUORIVEN.INI" and
// the serial port all read this table.
constexpr const char* PttPortWords[] = {"COM1", "COM2", "COM3", "COM4", "NONE"};
constexpr int NoPttPortItem = 4;

struct FormControls {
  TextBox* Memo1 = nullptr;  // receive pane, main alphabet
  TextBox* Memo2 = nullptr;  // receive pane, alternative alphabet
  TextBox* Memo4 = nullptr;  // type-ahead
  TextBox* Memo5 = nullptr;  // sent-text echo
  TextBox* Memo3 = nullptr;  // Set Up: call sign
  TextBox* Memo6 = nullptr;  // other station's call sign
  Control* Panel1 = nullptr;  // Set Up panel
  RadioGroup* RadioGroup1 = nullptr;  // Set Up: PTT port, items PttPortWords
  RadioGroup* RadioGroup2 = nullptr;  // Set Up: PTT delay, items OFF, ON
  Control* Button1 = nullptr;  // "Tx ON" / "Tx OFF"
  Control* Button2 = nullptr;  // test
  Control* Button3 = nullptr;  // "CW I/D"
  Control* Button4 = nullptr;  // AFC
  Control* Button5 = nullptr;  // print
  Control* Button6 = nullptr;  // AutoSync
  Control* Button9 = nullptr;  // "Tune Up"
  Control* SetUp1 = nullptr;   // menu item
  Control* Label7 = nullptr;   // pointed frequency, Hz
  Control* Label8 = nullptr;   // "AFC On" indicator
  Control* Label11 = nullptr;  // "AutoSync On" indicator
  Control* Panel2 = nullptr;   // frequency readout
  RadioGroup* RadioGroup3 = nullptr;  // speed
  TrackBar* TrackBar1 = nullptr;      // waterfall sensitivity, 1..5
  Timer* Timer1 = nullptr;  // receiver, 2 ms
  Timer* Timer2 = nullptr;  // playback refill, 10 ms
  Timer* Timer3 = nullptr;  // capture ring, 2 ms
  Canvas* Image1 = nullptr;  // waterfall, 320 x 20
  Canvas* Image2 = nullptr;  // sync display, 128 x 64
  Canvas* Image3 = nullptr;  // tone display, 80 x 64
  Clipboard* SystemClipboard = nullptr;
  Control* ActiveControl = nullptr;
};

extern FormControls Ui;

// Makes c the window's active control (keyboard focus).
void SetActiveControl(Control& c);

// In-memory controls in their start-up state, wired into Ui while it lives.
class MemoryForm {
 public:
  MemoryForm();
  ~MemoryForm();
  MemoryForm(const MemoryForm&) = delete;
  MemoryForm& operator=(const MemoryForm&) = delete;

  MemoryTextBox Memo1, Memo2, Memo4, Memo5, Memo3, Memo6;
  MemoryControl Panel1;
  MemoryRadioGroup RadioGroup1, RadioGroup2;
  MemoryControl Button1, Button2, Button3, Button4, Button5, Button6, Button9, SetUp1;
  MemoryControl Label7, Label8, Label11, Panel2;
  MemoryRadioGroup RadioGroup3;
  MemoryTrackBar TrackBar1;
  ManualTimer Timer1, Timer2, Timer3;
  Canvas Image1{320, 20}, Image2{128, 64}, Image3{80, 64};
  MemoryClipboard SystemClipboard;
};
