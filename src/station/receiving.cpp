// The station's receiver and its tick: the captured blocks, or the test
// waveforms in test mode, one symbol per run.
#include "station/receiving.h"

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "rx/run.h"
#include "ui/form.h"

Receiver MainReceiver;

bool Timer1Timer() {
  ModemStateRecord& m = ModemState;
  if (!m.AudioArrived || m.BlocksIn - m.BlocksUsed < m.BlocksPerSymbol) return false;
  Ui.Timer1->SetEnabled(false);
  const int16_t* source;
  if (m.TestOn) {
    // Still paced by captured blocks, which are consumed unread.
    source = TestWaves[TestSequence[m.TestPos] - 1];
    if (++m.TestPos == TestSequenceLength) m.TestPos = 0;
  } else {
    // BlocksPerSymbol divides 8, so a symbol's blocks never wrap the ring.
    source = CaptureRing + m.BlocksUsed % CaptureBufferCount * CaptureBlockLen;
  }
  RunReceiver(MainReceiver, source);
  m.BlocksUsed += m.BlocksPerSymbol;
  Ui.Timer1->SetEnabled(true);
  return true;
}

void Image2MouseUp(MouseButton button, int x) { Image2MouseUp(MainReceiver, button, x); }
