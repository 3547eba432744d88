// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's view of the window, and its in-memory stand-in.
#include "ui/form.h"

// Holds the one table of control pointers through which the engine reaches a window, and builds an
// in-memory form that fills it. The constructor sets the start-up values first, then publishes its
// members' addresses; the destructor withdraws them.
FormControls Ui;

void SetActiveControl(Control& c) {
  Ui.ActiveControl = &c;
  c.TakeFocus();
}

MemoryForm::MemoryForm() {
  Button1.SetCaption("Tx ON");
  Button2.SetCaption("Test On");
  Button3.SetCaption("CW I/D");
  Button4.SetCaption("AFC Off");
  Button5.SetCaption("Print Off");
  Button6.SetCaption("AutoSync Off");
  Button9.SetCaption("Tune Up");
  Label8.SetCaption("AFC On");
  Label11.SetCaption("AutoSync On");
  Panel2.SetVisible(false);
  RadioGroup3.SetItemIndex(1);
  TrackBar1.SetPosition(2);
  Timer1.SetInterval(2);
  Timer1.SetEnabled(true);
  // Timer2 stays disabled, unlike the other two, until Transmitter::FillBuffer enables it.
  Timer2.SetInterval(10);
  Timer3.SetInterval(2);
  Timer3.SetEnabled(true);
  Panel1.SetEnabled(false);
  Panel1.SetVisible(false);
  RadioGroup1.SetItemIndex(NoPttPortItem);
  RadioGroup2.SetItemIndex(0);
  // Starts from all nulls, so ActiveControl cannot keep pointing into an earlier form.
  Ui = FormControls{};
  Ui.Memo1 = &Memo1;
  Ui.Memo2 = &Memo2;
  Ui.Memo4 = &Memo4;
  Ui.Memo5 = &Memo5;
  Ui.Memo3 = &Memo3;
  Ui.Memo6 = &Memo6;
  Ui.Panel1 = &Panel1;
  Ui.RadioGroup1 = &RadioGroup1;
  Ui.RadioGroup2 = &RadioGroup2;
  Ui.Button1 = &Button1;
  Ui.Button2 = &Button2;
  Ui.Button3 = &Button3;
  Ui.Button4 = &Button4;
  Ui.Button5 = &Button5;
  Ui.Button6 = &Button6;
  Ui.Button9 = &Button9;
  Ui.SetUp1 = &SetUp1;
  Ui.Label7 = &Label7;
  Ui.Label8 = &Label8;
  Ui.Label11 = &Label11;
  Ui.Panel2 = &Panel2;
  Ui.RadioGroup3 = &RadioGroup3;
  Ui.TrackBar1 = &TrackBar1;
  Ui.Timer1 = &Timer1;
  Ui.Timer2 = &Timer2;
  Ui.Timer3 = &Timer3;
  Ui.Image1 = &Image1;
  Ui.Image2 = &Image2;
  Ui.Image3 = &Image3;
  Ui.SystemClipboard = &SystemClipboard;
}

// Clears the table whoever filled it last, so two forms must not overlap in lifetime.
MemoryForm::~MemoryForm() { Ui = FormControls{}; }
