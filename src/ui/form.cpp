// The engine's view of the window, and its in-memory stand-in.
#include "ui/form.h"

FormControls Ui;

void SetActiveControl(Control& c) {
  Ui.ActiveControl = &c;
  c.TakeFocus();
}

MemoryForm::MemoryForm() {
  Button1.SetCaption("Tx ON");
  Button3.SetCaption("CW I/D");
  Button9.SetCaption("Tune Up");
  RadioGroup3.SetItemIndex(1);
  TrackBar1.SetPosition(2);
  Timer1.SetInterval(2);
  Timer1.SetEnabled(true);
  Timer2.SetInterval(10);
  Timer3.SetInterval(2);
  Timer3.SetEnabled(true);
  Panel1.SetEnabled(false);
  Panel1.SetVisible(false);
  RadioGroup1.SetItemIndex(4);
  RadioGroup2.SetItemIndex(0);
  Ui = FormControls{&Memo1,   &Memo2,   &Memo4,       &Memo5,       &Memo3,    &Memo6,   &Panel1,
                    &RadioGroup1, &RadioGroup2, &Button1, &Button2, &Button3, &Button4, &Button5,
                    &Button6, &Button9, &SetUp1,      &RadioGroup3, &TrackBar1, &Timer1,  &Timer2,
                    &Timer3,  &Image1,  &Image2,      &Image3,      &SystemClipboard, nullptr};
}

MemoryForm::~MemoryForm() { Ui = FormControls{}; }
