// Option parsing and the headless start-up.
#include "cli/options.h"

#include <cerrno>
#include <cstdlib>

#include "modem/modem_state.h"
#include "modem/speed.h"
#include "ui/form.h"

std::optional<std::string> ArgReader::Value(const std::string& option) {
  if (Done()) {
    Fail(option + " needs a value");
    return std::nullopt;
  }
  return Next();
}

std::optional<long> ArgReader::Number(const std::string& option, long lo, long hi) {
  auto text = Value(option);
  if (!text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || errno != 0 || v < lo || v > hi) {
    Fail(option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
         *text + "'");
    return std::nullopt;
  }
  return v;
}

std::optional<int> SpeedItem(long symbolsPerSecond) {
  switch (symbolsPerSecond) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return std::nullopt;
  }
}

void StartHeadlessModem(int speedItem, std::optional<unsigned> centre) {
  Ui.RadioGroup3->SetItemIndex(speedItem);
  StartModem();
  if (centre) SetCentreFrequency(*centre);
}
