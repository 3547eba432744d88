// Serial devices as PTT lines: the Set Up panel's "COM1".."COM4" with DTR and
// RTS together (ModemState.ComOpen says whether one is open), and any device
// by its path with DTR, RTS or both.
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

// The real port of this operating system.
SerialLines& SystemSerialLines();
// Replaces the port the lines below drive; returns the previous one.
SerialLines* SetSerialLines(SerialLines* lines);

// The serial devices present, for the operator to choose from: on POSIX
// /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*.
std::vector<std::string> ListSerialDevices();

// The port named by ModemState.PttPort, DTR and RTS together; its Open drops
// both lines and sets ComOpen, its Close clears it.
std::unique_ptr<PttLine> MakeComPortLine();
// The device at `path`, keying the lines of `mask`; opening drops them.
std::unique_ptr<PttLine> MakeSerialDeviceLine(const std::string& path, unsigned mask);
