// Opening, keying and closing the PTT port over whichever SerialLines is in
// place (the system's own unless a test replaced it).
#include "platform/serial_port.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "modem/modem_state.h"
#include "ui/alert.h"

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
  // The system may raise both lines on open. A port that will not move them
  // could never key the transmitter: it is no PTT port.
  if (!Lines->SetLines(false)) {
    Lines->Close();
    return false;
  }
  ModemState.ComOpen = true;
  return true;
}

namespace {
void MoveLines(bool asserted) {
  if (!ModemState.ComOpen || Lines->SetLines(asserted)) return;
  const std::string why = std::strerror(errno);
  ShowAlert(StationAlertTitle, std::string(ModemState.PttPort) + (asserted ? " did not key PTT: " : " did not release PTT: ") + why);
}
}  // namespace

void KeyPtt() { MoveLines(true); }

void ReleasePtt() { MoveLines(false); }

void CloseComPort() {
  if (!ModemState.ComOpen) return;
  ModemState.ComOpen = false;
  Lines->Close();
}
