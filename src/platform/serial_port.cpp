// Serial PTT lines over whichever SerialLines is in place (the system's own
// unless a test replaced it).
#include "platform/serial_port.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "modem/modem_state.h"
#include "ui/form.h"

namespace {
SerialLines* Lines = &SystemSerialLines();

std::string Reason() { return errno ? std::strerror(errno) : "refused"; }

class SerialDeviceLine : public PttLine {
 public:
  SerialDeviceLine(std::string path, unsigned mask) : path_(std::move(path)), mask_(mask) {}
  // The system may raise the lines on open. A device that will not drop
  // them could never key the transmitter: it is closed again.
  std::string Open() override {
    errno = 0;
    if (!Lines->Open(path_)) return Reason();
    const std::string why = Release();
    if (!why.empty()) Lines->Close();
    return why;
  }
  std::string Key() override { return Set(true); }
  std::string Release() override { return Set(false); }
  std::string Check(int64_t*, int*) override {
    errno = 0;
    return Lines->Present() ? "" : Reason();
  }
  void Close() override { Lines->Close(); }

 private:
  std::string Set(bool asserted) {
    errno = 0;
    return Lines->SetLines(asserted, mask_) ? "" : Reason();
  }
  const std::string path_;
  const unsigned mask_;
};

// The described port: the word is read from the settings at each open.
class ComPortLine : public SerialDeviceLine {
 public:
  ComPortLine() : SerialDeviceLine("", DtrAndRts) {}
  std::string Open() override {
    if (!Lines->Open(ModemState.PttPort)) return "Cannot open COM Port";
    if (!Lines->SetLines(false, DtrAndRts)) {  // as above
      Lines->Close();
      return "Cannot open COM Port";
    }
    ModemState.ComOpen = true;
    return "";
  }
  void Close() override {
    ModemState.ComOpen = false;
    Lines->Close();
  }
};
}  // namespace

int ComPortNumber(const std::string& port) {
  for (int n = 1; n <= NoPttPortItem; ++n)
    if (port == PttPortWords[n - 1]) return n;
  return 0;
}

SerialLines* SetSerialLines(SerialLines* lines) { return std::exchange(Lines, lines); }

std::unique_ptr<PttLine> MakeComPortLine() { return std::make_unique<ComPortLine>(); }

std::unique_ptr<PttLine> MakeSerialDeviceLine(const std::string& path, unsigned mask) {
  return std::make_unique<SerialDeviceLine>(path, mask);
}
