// SPDX-License-Identifier: GPL-3.0-or-later
// The two modes. The output is open before PTT is keyed and plays only once
// the key is confirmed; capture is running again before PTT is released.
// PTT is never keyed with nothing to play, and nothing changes the PTT
// while it is keyed: Tx ON closes the Set Up panel as its Cancel would (the
// menu item is disabled until Tx OFF).
#include "station/switching.h"

#include <cstring>
#include <string>

#include "audio/capture.h"
#include "audio/playback.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "tx/ptt.h"
#include "ui/alert.h"
#include "ui/form.h"

void Button1Click() {
  if (Ui.Button1->Caption() == "Tx ON") {
    Ui.Button1->SetCaption("Tx OFF");
    EnterTransmit();
  } else {
    Ui.Button1->SetCaption("Tx ON");
    EnterReceive();
  }
}

namespace {
// The controls that only make sense while receiving.
void EnableReceiveControls(bool on) {
  for (Control* c : {Ui.Button2, Ui.Button4, Ui.Button5, static_cast<Control*>(Ui.RadioGroup3), Ui.Button6, Ui.SetUp1})
    c->SetEnabled(on);
}
}  // namespace

void EnterTransmit() {
  ModemStateRecord& m = TheStation().Record();
  if (Ui.Panel1->Visible()) {
    Ui.Panel1->SetEnabled(false);
    Ui.Panel1->SetVisible(false);
  }
  m.Transmitting = true;
  SetActiveControl(*Ui.Memo4);
  Transmitter& tx = TheStation().Tx;
  tx.ClearQueue();
  Ui.Timer2->SetEnabled(true);
  Ui.Timer1->SetEnabled(false);
  Ui.Timer3->SetEnabled(false);
  Ui.Button3->SetEnabled(true);
  Ui.Button9->SetEnabled(true);
  EnableReceiveControls(false);
  StopCapture();
  const SpeedSetup& s = TheStation().Speed();
  tx.PrepareIdle(s);  // the primed buffers play it
  tx.OutIndex = 0;
  StartPlayback(m, m.SampleRate, s.SymbolLen);
  // No output: never keyed; the window goes back to receive, a face that
  // only sends (capture never started) finds no buffer and stops.
  if (!PlaybackBuffer(0)) {
    if (m.CaptureRunning) Button1Click();
    return;
  }
  // A line that fails while transmitting ends the transmission; the primed
  // buffers go out once the key is confirmed.
  Ptt& ptt = TheStation().Keying;
  ptt.SetFailureHandler(EndTransmission);
  ptt.SetConfirmHandler([&tx] { PrimePlayback(tx.Idle()); });
  if (!ptt.Key()) EndTransmission();  // it has said why
}

void EnterReceive() {
  ModemStateRecord& m = TheStation().Record();
  m.Transmitting = false;
  SetActiveControl(*Ui.Memo4);
  StopPlayback();
  Ui.Timer2->SetEnabled(false);
  Ui.Button3->SetEnabled(false);
  Ui.Button9->SetEnabled(false);
  EnableReceiveControls(true);
  Ui.Timer1->SetEnabled(true);
  Ui.Timer3->SetEnabled(true);
  Ui.Memo4->Clear();
  std::memset(TheStation().Main.SyncRing, 0, sizeof TheStation().Main.SyncRing);
  TheStation().Main.SyncRingIndex = 0;
  EmptyReadyQueue(m);  // the stop's numbers point into released buffers
  StartCapture(m, m.SampleRate);
  TheStation().Keying.Release();
}

bool EndTransmissionIfOutputLost() {
  if (!TheStation().Transmitting()) return false;
  const std::string name = LostPlaybackDevice();
  if (name.empty()) return false;
  AwaitInputDevice();  // the input is most likely gone with it
  Ui.Button1->SetCaption("Tx ON");
  EnterReceive();
  ShowAlert(AudioAlertTitle, "Audio output device " + name + " stopped; the transmission has ended");
  return true;
}

void TransmitTick() {
  if (!EndTransmissionIfOutputLost()) TheStation().RefillTransmit();
}

void EndTransmission() {
  ModemStateRecord& m = TheStation().Record();
  if (!m.Transmitting) return;
  if (m.CaptureRunning) {
    Button1Click();
    return;
  }
  m.Transmitting = false;
  StopPlayback();
}

void ShutDownStation() {
  TheStation().Record().Transmitting = false;
  StopPlayback();
  TheStation().Keying.Release();
  TheStation().Keying.Close(true);  // waits for the release's outcome, within its limit
  StopCapture();
}
