// SPDX-License-Identifier: GPL-3.0-or-later
// Toggle buttons, slider, speed selector and frequency pointer.
#include "station/toggles.h"

#include <algorithm>
#include <string>

#include "modem/modem_state.h"
#include "station/speed.h"
#include "station/station.h"
#include "tx/cw_id.h"
#include "ui/form.h"

namespace {
// Swaps a toggle's caption: returns true when it read `offer` (and now reads
// `other`), false otherwise (and now reads `offer`).
bool Flip(Control& button, const char* offer, const char* other) {
  // The caption is the only state consulted: a text other than `offer` counts as `other`, so the
  // click brings `offer` back.
  const bool was = button.Caption() == offer;
  button.SetCaption(was ? other : offer);
  return was;
}
}  // namespace

void Button2Click() {
  ModemStateRecord& m = TheStation().Record();
  if (Flip(*Ui.Button2, "Test On", "Test Off")) {
    m.TestOn = true;
    m.TestPos = 0;
  } else {
    m.TestOn = false;
  }
}

void Button3Click() { StartCwId(TheStation().Record()); }

void Button4Click() {
  // Only the two exact captions act; the first clears AfcOn.
  const std::string c = Ui.Button4->Caption();
  if (c == "AFC Off") {
    Ui.Button4->SetCaption("AFC On");
    TheStation().Main.AfcOn = false;
    Ui.Label8->SetVisible(false);
  } else if (c == "AFC On") {
    Ui.Button4->SetCaption("AFC Off");
    TheStation().Main.AfcOn = true;
    TheStation().Main.AfcCount = 0;
    Ui.Label8->SetVisible(true);
  }
}

// Flip returns true when the caption read "Print Off", the click that stops printing, hence the
// negation.
void Button5Click() { TheStation().Main.PrintOn = !Flip(*Ui.Button5, "Print Off", "Print On"); }

void Button6Click() {
  const std::string c = Ui.Button6->Caption();
  if (c == "AutoSync Off") {
    Ui.Button6->SetCaption("AutoSync On");
    Ui.Label11->SetVisible(false);
    TheStation().Main.AutoSyncOn = false;
  } else if (c == "AutoSync On") {
    Ui.Button6->SetCaption("AutoSync Off");
    TheStation().Main.AutoSyncOn = true;
    Ui.Label11->SetVisible(true);
  }
}

void Button9Click() {
  ModemStateRecord& m = TheStation().Record();
  const std::string c = Ui.Button9->Caption();
  if (c == "Tune Up") {
    Ui.Button9->SetCaption("Tune Up Cancel");
    // The count restarts before the tone is switched on. Button3 stays disabled meanwhile, so the
    // Morse identification cannot be started from it over the tone; StartCwId disables Button9 in
    // turn.
    m.TuneSampleCount = 0.0f;
    m.TuneOn = true;
    Ui.Button3->SetEnabled(false);
  } else if (c == "Tune Up Cancel") {
    Ui.Button9->SetCaption("Tune Up");
    m.TuneOn = false;
    Ui.Button3->SetEnabled(true);
  }
}

void TrackBar1Change() {
  ApplyWaterfallGain();
  SetActiveControl(*Ui.Memo4);
}

void RadioGroup3Click() {
  const int item = Ui.RadioGroup3->ItemIndex();  // -1 when no item is checked
  // The test comes before the cast, which would turn -1 into the largest size_t.
  if (item >= 0) ApplySpeed(static_cast<size_t>(item));
}

// Multiplying before the integer division keeps the resolution: at width 320, x = 160 gives 49760
// / 320 = 155, so 957 Hz, and x = 319 gives 310, so 1112 Hz. Dividing first would give 802 across
// the whole strip.
int PointedFrequency(int x) { return 311 * x / Ui.Image1->Width() + 802; }

void Image1MouseMove(int x) {
  Ui.Label7->SetCaption(std::to_string(PointedFrequency(x)));
  Ui.Panel2->SetVisible(true);
}

void Image1MouseUp(int x) {
  // Clamped while still signed: x = -900 at width 320 points at -72 Hz, which as unsigned would
  // wrap to a huge value and clamp to the wrong end. The readout is not clamped, so it can differ
  // from the centre set here.
  const int f = std::clamp(PointedFrequency(x), static_cast<int>(LowestCentre), static_cast<int>(HighestCentre));
  SetCentreFrequency(static_cast<unsigned>(f));
}

void FormMouseMove() { Ui.Panel2->SetVisible(false); }
