// Opening, keying and closing the PTT port over whichever SerialLines is in
// place (the system's own unless a test replaced it).
#include "platform/serial_port.h"

#include <utility>

#include "modem/modem_state.h"

namespace {
SerialLines* Lines = &SystemSerialLines();
}  // namespace

int ComPortNumber(const std::string& port) {
  for (int n = 1; n <= 4; ++n)
    if (port == "COM" + std::to_string(n)) return n;
  return 0;
}

SerialLines* SetSerialLines(SerialLines* lines) { return std::exchange(Lines, lines); }

bool OpenComPort() {
  if (!Lines->Open(ModemState.PttPort)) return false;
  Lines->SetLines(false);  // the system may raise both lines on open
  ModemState.ComOpen = true;
  return true;
}

void KeyPtt() {
  if (ModemState.ComOpen) Lines->SetLines(true);
}

void ReleasePtt() {
  if (ModemState.ComOpen) Lines->SetLines(false);
}

void CloseComPort() {
  if (!ModemState.ComOpen) return;
  ModemState.ComOpen = false;
  Lines->Close();
}
