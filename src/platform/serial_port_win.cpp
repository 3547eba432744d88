// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT port on Windows: \\.\COMn opened without sharing, its DTR and RTS
// driven through the port's device-control record.
#include <windows.h>

#include <cerrno>

#include "platform/serial_port.h"

namespace {
class WinSerialLines : public SerialLines {
 public:
  bool Open(const std::string& port) override {
    if (ComPortNumber(port) == 0) return false;
    // The device namespace: a plain "COM1" could also name a file.
    const std::string path = "\\\\.\\" + port;
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = h;
    return true;
  }

  bool SetLines(bool asserted, unsigned mask) override {
    // Read each time and written back as read but for the chosen line controls.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return Refused();
    if (mask & DtrLine) dcb.fDtrControl = asserted ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (mask & RtsLine) dcb.fRtsControl = asserted ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return SetCommState(handle_, &dcb) || Refused();
  }

  ~WinSerialLines() override {
    if (handle_ != INVALID_HANDLE_VALUE) Close();
  }
  void Close() override {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  static bool Refused() {
    errno = EIO;
    return false;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
}  // namespace

std::unique_ptr<SerialLines> MakeSystemSerialLines() { return std::make_unique<WinSerialLines>(); }

std::vector<std::string> ListSerialDevices() { return {"COM1", "COM2", "COM3", "COM4"}; }
