// Storage of the shared record and the sample arrays.
#include "modem/modem_state.h"

#include <cstring>

ModemStateRecord ModemState;
int16_t SymbolWaves[45][MaxSymbolLen];
int16_t TestWaves[45][MaxSymbolLen];
int16_t CwIdSamples[CwIdCapacity];

void ResetModemState() {
  static const ModemStateRecord Zero{};
  ModemState = Zero;
  std::memset(SymbolWaves, 0, sizeof SymbolWaves);
  std::memset(TestWaves, 0, sizeof TestWaves);
  std::memset(CwIdSamples, 0, sizeof CwIdSamples);
}
