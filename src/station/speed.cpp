// SPDX-License-Identifier: GPL-3.0-or-later
// Speed changes and centre changes, which reach every subsystem.
#include "station/speed.h"


#include "audio/capture.h"
#include "modem/modem_state.h"
#include "modem/speed.h"
#include "modem/windows.h"
#include "rx/receiver.h"
#include "station/listeners.h"
#include "station/receive_road.h"
#include "rx/sync.h"
#include "rx/tones.h"
#include "station/station.h"
#include "station/tx_hold.h"
#include "tx/cw_id.h"
#include "tx/synthesis.h"
#include "ui/form.h"

namespace {
constexpr double TwoPi = 6.2831852;

// The station's receiver draws on the canvases Image1..3 and writes the panes
// Memo1 and Memo2 of the controls in Ui; its AFC moves the whole station,
// or the receiver alone while the transmit frequency is held.
void BindMainReceiver() {
  SetReceiverOutputs(TheStation().Main, {Ui.Image1, &TheStation().Record(), Ui.Image2, Ui.Image3, Ui.Memo1, Ui.Memo2});
  TheStation().Main.MoveCentre = [](Receiver& r, const SpeedSetup& s, unsigned f) {
    if (TxHold()) SetReceiverCentre(r, s, f);  // the transmitter's CentreFreq stays
    else SetCentreFrequency(f);
  };
  TheStation().Main.Sink = &TheStation().Heard;
}
}  // namespace

void ApplyWaterfallGain() {
  static const float Gains[5] = {0.5f, 1.0f, 10.0f, 20.0f, 40.0f};
  int position = Ui.TrackBar1->Position();
  if (position >= 1 && position <= 5) TheStation().Record().WaterfallGain = Gains[position - 1];
}

void ApplySpeed(size_t index) {
  if (index >= SpeedCount) return;
  ModemStateRecord& m = TheStation().Record();
  Receiver& r = TheStation().Main;
  if (m.CaptureRunning) PauseCapture();  // the device keeps its buffers
  const SpeedSetup& s = SetupOfSpeed(index);
  TheStation().SetSpeed(s);
  r.SyncOffset = s.Profile.SyncOffset;
  EmptyReadyQueue(m);
  m.BlocksIn = 0;
  TheStation().Road.Restart();
  TheStation().Road.Place(r, s, true);
  r.AfcOn = true;
  r.AutoSyncOn = true;
  r.RxChar[1] = 0;
  m.Transmitting = false;
  m.SampleRate = 8000;
  BindMainReceiver();
  ClearSyncDisplay(r);
  ClearToneDisplay(r);
  ApplyWaterfallGain();

  for (uint32_t i = 0; i < 256; ++i) m.GreyPalette[i] = i + 256 * i + 65536 * i;

  BuildCwRamp(m.CwRamp);

  if (m.FirstStart) {
    SetCentreFrequency(1000);
    m.FirstStart = false;
  } else {
    SetCentreFrequency(m.CentreFreq);
  }
  BuildTestWaves(s);

  m.TuneOn = false;
  TheStation().Tx.OutIndex = 0;
  m.AudioArrived = false;
  m.OutDone[0] = false;
  m.OutDone[1] = false;

  Ui.Button1->SetEnabled(true);
  Ui.Button3->SetEnabled(false);
  Ui.Button9->SetEnabled(false);
  SetActiveControl(*Ui.Memo4);
  r.PrintOn = true;
  ShowSwitchStates();  // the toggles and indicators say what is now in force
  if (m.CaptureRunning) {
    QueueCaptureBuffers();  // every buffer back in circulation
    ResumeCapture();
  }
}

void StartModem(size_t index) {
  TheStation().Main.ShiftPending = false;
  TheStation().Road.Clear();
  TheStation().Tx.Reset();
  ModemStateRecord& m = TheStation().Record();
  m.FirstStart = true;
  m.CaptureRunning = false;
  ApplySpeed(index);
}

void SetCentreFrequency(unsigned f) {
  ModemStateRecord& m = TheStation().Record();
  m.CentreFreq = f;
  const SpeedSetup& s = TheStation().Speed();
  SetReceiverCentre(TheStation().Main, s, f);
  TheStation().Tx.RenderIdleLater(s);
  RenderCwIdLater(m, static_cast<float>(m.CentreFreq));
  m.TunePhaseStep = static_cast<float>(m.CentreFreq * TwoPi * 1.25e-4);
}

void ShowSwitchStates() {
  Ui.Button4->SetCaption("AFC Off");
  Ui.Label8->SetVisible(true);
  Ui.Button5->SetCaption("Print Off");
  Ui.Button6->SetCaption("AutoSync Off");
  Ui.Label11->SetVisible(true);
  Ui.Button9->SetCaption("Tune Up");
}
