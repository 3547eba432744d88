// SPDX-License-Identifier: GPL-3.0-or-later
// Serial devices as PTT lines: the Set Up panel's "COM1".."COM4" with DTR and
// RTS together, and any device by its path with DTR, RTS or both. Each line
// has a port of its own.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ptt_line.h"

// The operating system's side of one port. The real one drives termios or
// Win32 lines; tests put a recorder in its place.
class SerialLines {
 public:
  virtual ~SerialLines() = default;
  // Opens "COM1".."COM4", or on POSIX a device path (starting with '/'), for
  // exclusive use; false for any other name or when the port cannot be
  // opened, errno holding the reason. The lines are as the system left them.
  virtual bool Open(const std::string& port) = 0;
  // The lines of `mask` (SerialLineMask) asserted (true) or dropped (false);
  // false, errno holding the reason, when the device refuses.
  virtual bool SetLines(bool asserted, unsigned mask = DtrAndRts) = 0;
  // Whether the device is still there; false with errno when it is gone.
  virtual bool Present() { return true; }
  // Closes the port without moving the lines, its settings as Open found them.
  virtual void Close() = 0;
};

// 1..4 for "COM1".."COM4", 0 for any other name.
int ComPortNumber(const std::string& port);

// A new port of this operating system, not yet open.
std::unique_ptr<SerialLines> MakeSystemSerialLines();
// What makes each line's port: the system's unless a test puts a recorder
// in its place. Returns the maker replaced.
using SerialLinesMaker = std::unique_ptr<SerialLines> (*)();
SerialLinesMaker SetSerialLinesMaker(SerialLinesMaker maker);

// The serial devices present, for the operator to choose from: on POSIX
// /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*.
std::vector<std::string> ListSerialDevices();

// The Set Up panel's `port` ("COM1".."COM4"), DTR and RTS together; its
// Open drops both lines and says "Cannot open COM Port" when it cannot.
std::unique_ptr<PttLine> MakeComPortLine(const std::string& port);
// The device at `path`, keying the lines of `mask`; opening drops them.
std::unique_ptr<PttLine> MakeSerialDeviceLine(const std::string& path, unsigned mask);
