// SPDX-License-Identifier: GPL-3.0-or-later
// The station's sound devices and PTT method, kept in "kemro.conf":
//   audio.input  = NAME    stable device name; absent or empty: the system default
//   audio.output = NAME
//   ptt          = setup | none | serial:PATH:dtr|rts|both | hamlib:MODEL:PORT[:BAUD] | rigctld:HOST:PORT
//   tx-watchdog  = MINUTES  a transmission with nothing typed for that long ends; 0 or absent: off
//   tx-level     = DB      -30..0, the transmit level; absent: 0, the samples as synthesised
// "setup" (the default) keys the Set Up panel's COM1..COM4, as described.
#pragma once
#include <string>

#include "platform/ptt_line.h"

constexpr char InputDeviceKey[] = "audio.input";
constexpr char OutputDeviceKey[] = "audio.output";
constexpr char PttKey[] = "ptt";
constexpr char TxWatchdogKey[] = "tx-watchdog";
constexpr long MaxTxWatchdogMinutes = 240;
constexpr char TxLevelKey[] = "tx-level";

struct StationDevices {
  std::string Input, Output;  // stable names, "" for the system default
  PttMethod Ptt;
  int TxWatchdogMinutes = 0;  // 0: off
  int TxLevel = 0;  // dB, TxLevelMin..TxLevelMax
};

// Start-up, after the settings file is read and before "QUORIVEN.INI": takes
// the keys (a bad ptt value is reported and "setup" used), and opens a
// PTT method other than the Set Up panel's, whose port opens with the
// station settings.
void LoadStationDevices();
// The choices in force.
StationDevices CurrentStationDevices();
// The station dialog's OK, while receiving: remembers the choices in
// "kemro.conf", reopens capture on a new input and the PTT line (released
// and closed first, opened anew even when unchanged).
void ApplyStationDevices(const StationDevices& d);
