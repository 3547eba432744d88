// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT seam: one line that keys the transmitter, and the methods an
// operator chooses it by, as "kemro.conf" and kemro-cli spell them.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// A line of the transmitter's keying. Every call returns "" when it did what
// it says, else the system's reason. A call may block for the line's own time
// limit (a rig that does not answer); the policy keeps slow lines off the UI
// thread.
class PttLine {
 public:
  virtual ~PttLine() = default;
  virtual std::string Open() = 0;
  virtual std::string Key() = 0;
  virtual std::string Release() = 0;
  // Whether the line still answers; sets *dialHz (Hz) and *keyed (the
  // radio's own word on PTT) where the line knows them, else leaves them.
  virtual std::string Check(int64_t* dialHz, int* keyed) = 0;
  // Sets the radio's dial (Hz, the carrier of USB) where the line is a rig.
  virtual std::string SetDial(int64_t) { return "this line cannot tune the radio"; }
  // Closes without moving the keying: the policy releases first.
  virtual void Close() = 0;
};

// How long a release is retried (on fresh connections for a rig) before it
// is called failed: by the program, and by a rig's guardian once the
// program has gone.
constexpr auto ReleaseLimit = std::chrono::seconds(5);

enum class PttKind { SetUp, None, Serial, Hamlib, Rigctld };

// Which lines of a serial device key: DTR, RTS or both.
enum SerialLineMask : unsigned { DtrLine = 1, RtsLine = 2, DtrAndRts = 3 };

struct PttMethod {
  PttKind Kind = PttKind::SetUp;  // SetUp: the Set Up panel's COM1..COM4 or NONE
  std::string Device;             // Serial: path; Hamlib: rig port; Rigctld: host
  unsigned Lines = DtrAndRts;     // Serial
  int Model = 0;                  // Hamlib: hamlib's rig model number
  int Baud = 0;                   // Hamlib: serial speed, 0 for the rig's own
  int Port = 0;                   // Rigctld: TCP port
  bool operator==(const PttMethod& o) const {
    return Kind == o.Kind && Device == o.Device && Lines == o.Lines && Model == o.Model && Baud == o.Baud &&
           Port == o.Port;
  }
};

// One row per method: its kind, its spelling (the word before the first
// ':'), its caption on the Station dialog (whose choices and pages follow
// this order), and whether its calls may block (a rig's, driven from a
// thread of their own).
struct PttMethodRow {
  PttKind Kind;
  const char* Spelling;
  const char* Caption;
  bool Slow;
};
extern const PttMethodRow PttMethodRows[5];
const PttMethodRow& RowOf(PttKind kind);

// "setup", "none", "serial:PATH:dtr|rts|both", "hamlib:MODEL:PORT[:BAUD]",
// "rigctld:HOST:PORT"; nullopt for anything else.
std::optional<PttMethod> ParsePttMethod(const std::string& text);
// "dtr", "rts" or "both".
const char* SerialLineWord(unsigned mask);
// The spelling ParsePttMethod reads back to the same method.
std::string PttMethodText(const PttMethod& m);
