// Storage of the shared record and the speed profiles.
#include "modem/modem_state.h"

#include <cstring>

#include "modem/tables.h"

const SpeedProfile SpeedProfiles[3] = {
    {1, 8192, 4, 2048, 2.0f, 0.003f, 0.0005f, ToneOffsetsNarrow, 36},
    {2, 4096, 2, 1024, 2.0f, 0.006f, 0.001f, ToneOffsetsNarrow, 36},
    {4, 2048, 1, 512, 2.0f, 0.01f, 0.002f, ToneOffsetsWide, 72},
};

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
