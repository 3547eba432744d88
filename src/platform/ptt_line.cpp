// SPDX-License-Identifier: GPL-3.0-or-later
// The spellings of the PTT methods. A serial path may itself hold ':' (the
// /dev/serial/by-path names do): the line choice is the last field.
#include "platform/ptt_line.h"

#include <cerrno>
#include <cstdlib>

namespace {
// A whole number lo..hi, or nullopt.
std::optional<long> Number(const std::string& s, long lo, long hi) {
  // Digits alone pass, so signs and spaces are refused. The cap of nine digits keeps the value
  // within a 32-bit long, and strtol cannot overflow.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) return std::nullopt;
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

const char* const LineWords[] = {"", "dtr", "rts", "both"};  // by SerialLineMask
}  // namespace

const PttMethodRow PttMethodRows[5] = {
    {PttKind::SetUp, "setup", "Set Up panel (COM1..COM4)", false},
    {PttKind::None, "none", "None / VOX", false},
    {PttKind::Serial, "serial", "Serial device (DTR/RTS)", false},
    {PttKind::Hamlib, "hamlib", "hamlib rig (CAT)", true},
    {PttKind::Rigctld, "rigctld", "rigctld (network rig, CM108, GPIO)", true},
};

// Looks the row up by kind, not by position, so the table can be reordered for the dialog. An
// unlisted kind gets the first row.
const PttMethodRow& RowOf(PttKind kind) {
  for (const PttMethodRow& r : PttMethodRows)
    if (r.Kind == kind) return r;
  return PttMethodRows[0];
}

// Cuts the text at its first ':' into kind and rest, then the rest at its last ':' into head and
// tail. "serial:/dev/a:b:rts" gives the head "/dev/a:b" and the tail "rts". Fields are checked for
// form alone; no device is opened.
std::optional<PttMethod> ParsePttMethod(const std::string& text) {
  PttMethod m;
  if (text == "setup") return m;
  if (text == "none") {
    m.Kind = PttKind::None;
    return m;
  }
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string kind = text.substr(0, colon), rest = text.substr(colon + 1);
  const auto last = rest.rfind(':');
  // Each method past this point needs two fields, the first not empty: "serial:rts" and
  // "serial::rts" both fail here.
  if (last == std::string::npos || last == 0) return std::nullopt;
  const std::string head = rest.substr(0, last), tail = rest.substr(last + 1);
  if (kind == "serial") {
    m.Kind = PttKind::Serial;
    m.Device = head;
    for (unsigned lines = DtrLine; lines <= DtrAndRts; ++lines)
      if (tail == LineWords[lines]) m.Lines = lines;
    // An unknown word leaves Lines at its default, DtrAndRts, so it is compared again: "xyz" is
    // not "both" and is refused.
    if (tail != LineWords[m.Lines]) return std::nullopt;
    return m;
  }
  if (kind == "rigctld") {
    const auto port = Number(tail, 1, 65535);
    if (!port) return std::nullopt;
    m.Kind = PttKind::Rigctld;
    m.Device = head;
    m.Port = static_cast<int>(*port);
    return m;
  }
  if (kind == "hamlib") {
    // MODEL:PORT or MODEL:PORT:BAUD; a port is never a bare number.
    const auto first = rest.find(':');
    const auto model = Number(rest.substr(0, first), 1, 999999);
    if (!model) return std::nullopt;
    m.Kind = PttKind::Hamlib;
    m.Model = static_cast<int>(*model);
    m.Device = rest.substr(first + 1);
    // A second ':' may start a speed or belong to the port. "hamlib:7:/dev/ttyS0:9600" gives the
    // port "/dev/ttyS0" and 9600 baud; with "hamlib:7:/dev/a:b" the tail is no number, so the port
    // stays "/dev/a:b" and Baud stays 0.
    if (first != last) {
      if (const auto baud = Number(tail, 1, 10000000)) {
        m.Device = rest.substr(first + 1, last - first - 1);
        m.Baud = static_cast<int>(*baud);
      }
    }
    // Catches "hamlib:7:" and "hamlib:7::9600", which name no port.
    if (m.Device.empty()) return std::nullopt;
    return m;
  }
  return std::nullopt;
}

// A mask outside 1..3 gives "", which ParsePttMethod does not accept as a line choice.
const char* SerialLineWord(unsigned mask) { return mask >= DtrLine && mask <= DtrAndRts ? LineWords[mask] : ""; }

std::string PttMethodText(const PttMethod& m) {
  switch (m.Kind) {
    case PttKind::SetUp:
    case PttKind::None: return RowOf(m.Kind).Spelling;
    case PttKind::Serial: return "serial:" + m.Device + ":" + SerialLineWord(m.Lines);
    case PttKind::Rigctld: return "rigctld:" + m.Device + ":" + std::to_string(m.Port);
    case PttKind::Hamlib:
      // A Baud of 0 is left out, and parsing the shorter form yields 0 again.
      return "hamlib:" + std::to_string(m.Model) + ":" + m.Device + (m.Baud ? ":" + std::to_string(m.Baud) : "");
  }
  // Reached when Kind holds a value outside the enumeration.
  return "setup";
}
