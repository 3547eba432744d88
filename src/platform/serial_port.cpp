// SPDX-License-Identifier: GPL-3.0-or-later
// Serial PTT lines, each over a port of its own from the maker in place
// (the system's own unless a test replaced it).
#include "platform/serial_port.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "ui/form.h"

namespace {
SerialLinesMaker Maker = MakeSystemSerialLines;

std::string Reason() { return errno ? std::strerror(errno) : "refused"; }

class SerialDeviceLine : public PttLine {
 public:
  SerialDeviceLine(std::string path, unsigned mask) : lines_(Maker()), path_(std::move(path)), mask_(mask) {}
  // The system may raise the lines on open. A device that will not drop
  // them could never key the transmitter: it is closed again.
  std::string Open() override {
    errno = 0;
    if (!lines_->Open(path_)) return Reason();
    const std::string why = Release();
    if (!why.empty()) lines_->Close();
    return why;
  }
  std::string Key() override { return Set(true); }
  std::string Release() override { return Set(false); }
  std::string Check(int64_t*, int*) override {
    errno = 0;
    return lines_->Present() ? "" : Reason();
  }
  void Close() override { lines_->Close(); }

 protected:
  std::string Set(bool asserted) {
    errno = 0;
    return lines_->SetLines(asserted, mask_) ? "" : Reason();
  }
  const std::unique_ptr<SerialLines> lines_;
  const std::string path_;
  const unsigned mask_;
};

// The described port, with the described words when it cannot be opened.
class ComPortLine : public SerialDeviceLine {
 public:
  explicit ComPortLine(const std::string& port) : SerialDeviceLine(port, DtrAndRts) {}
  std::string Open() override {
    if (SerialDeviceLine::Open().empty()) return "";
    return "Cannot open COM Port";
  }
};
}  // namespace

int ComPortNumber(const std::string& port) {
  for (int n = 1; n <= NoPttPortItem; ++n)
    if (port == PttPortWords[n - 1]) return n;
  return 0;
}

SerialLinesMaker SetSerialLinesMaker(SerialLinesMaker maker) { return std::exchange(Maker, maker); }

std::unique_ptr<PttLine> MakeComPortLine(const std::string& port) { return std::make_unique<ComPortLine>(port); }

std::unique_ptr<PttLine> MakeSerialDeviceLine(const std::string& path, unsigned mask) {
  return std::make_unique<SerialDeviceLine>(path, mask);
}
