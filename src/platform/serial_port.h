// The PTT serial port: DTR and RTS of "COM1".."COM4", asserted together for a
// whole transmission and dropped otherwise. The port stays inside this module;
// ModemState.ComOpen says whether one is open.
#pragma once
#include <string>

// The operating system's side of one port. The real one drives termios or
// Win32 lines; tests put a recorder in its place.
class SerialLines {
 public:
  virtual ~SerialLines() = default;
  // Opens "COM1".."COM4" for exclusive use; false for any other name or when
  // the port cannot be opened. The lines are as the system left them.
  virtual bool Open(const std::string& port) = 0;
  // DTR and RTS together: both asserted (true) or both dropped (false).
  virtual void SetLines(bool asserted) = 0;
  // Closes the port without moving the lines.
  virtual void Close() = 0;
};

// 1..4 for "COM1".."COM4", 0 for any other name.
int ComPortNumber(const std::string& port);

// The real port of this operating system.
SerialLines& SystemSerialLines();
// Replaces the port the functions below drive; returns the previous one.
SerialLines* SetSerialLines(SerialLines* lines);

// Opens the port named by PttPort, drops DTR and RTS and sets ComOpen; false
// when it cannot be opened, and ComOpen then stays clear.
bool OpenComPort();
// Keying and releasing PTT; nothing while ComOpen is clear.
void KeyPtt();
void ReleasePtt();
// Clears ComOpen and closes the port, leaving the lines as they are.
void CloseComPort();
