// Headless start-up and block feeding.
#include "station/headless.h"

#include "audio/virtual_backend.h"
#include "modem/modem_state.h"
#include "station/speed.h"
#include "ui/form.h"

void StartEngine(size_t speedIndex, std::optional<unsigned> centre) {
  Ui.RadioGroup3->SetItemIndex(static_cast<int>(speedIndex));
  StartModem();
  if (centre) SetCentreFrequency(*centre);
}

bool FeedCaptureBlock(VirtualAudio& audio, MemoryForm& form) {
  audio.Advance(CaptureBlockLen);
  form.Timer3.Fire();
  const unsigned used = ModemState.BlocksUsed;
  form.Timer1.Fire();
  return ModemState.BlocksUsed != used;
}
