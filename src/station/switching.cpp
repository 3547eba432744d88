// The two modes. Playback is running before PTT is keyed, and capture is
// running again before PTT is released.
#include "station/switching.h"

#include <cstring>

#include "audio/capture.h"
#include "audio/playback.h"
#include "modem/modem_state.h"
#include "platform/serial_port.h"
#include "station/receiving.h"
#include "tx/synthesis.h"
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
  ModemStateRecord& m = ModemState;
  m.Transmitting = true;
  SetActiveControl(*Ui.Memo4);
  std::memset(m.TxQueue, 0, sizeof m.TxQueue);
  m.TxQueueCount = 0;
  Ui.Timer2->SetEnabled(true);
  Ui.Timer1->SetEnabled(false);
  Ui.Timer3->SetEnabled(false);
  Ui.Button3->SetEnabled(true);
  Ui.Button9->SetEnabled(true);
  EnableReceiveControls(false);
  StopCapture();
  PrepareIdleSymbol();  // the primed buffers play it
  StartPlayback(m.SampleRate);
  KeyPtt();
}

void EnterReceive() {
  ModemStateRecord& m = ModemState;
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
  std::memset(MainReceiver.SyncRing, 0, sizeof MainReceiver.SyncRing);
  MainReceiver.SyncRingIndex = 0;
  EmptyReadyQueue();  // the stop's numbers point into released buffers
  StartCapture(m.SampleRate);
  ReleasePtt();
}

void ShutDownStation() {
  ModemState.Transmitting = false;
  StopPlayback();
  ReleasePtt();
  CloseComPort();
  StopCapture();
}
