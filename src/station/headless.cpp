// Headless start-up.
#include "station/headless.h"

#include "station/speed.h"

void StartEngine(size_t speedIndex, std::optional<unsigned> centre) {
  StartModem(speedIndex);
  if (centre) SetCentreFrequency(*centre);
}
