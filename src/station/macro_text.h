// SPDX-License-Identifier: GPL-3.0-or-later
// Prepared text as it goes on the air: the text files, the other station's
// call in the macros, text pasted into the type-ahead or the call box, and
// the eight macros of the extended settings with their variables.
#pragma once
#include <string>
#include <vector>

// a..z become A..Z and each line end (LF, CR or CRLF) one space; every other
// byte passes unchanged.
std::string OperatorText(const std::string& text);

// What the variables stand for when a macro is inserted.
struct MacroFields {
  std::string MyCall;    // {MYCALL}: Set Up's call sign
  std::string Call;      // {CALL}: the other station's, from Memo6
  std::string Name;      // {NAME}: from the log dialog
  std::string Rst;       // {RST}: the report sent, from the log dialog
  std::string Utc;       // {UTC}: HHMM
  std::string Date;      // {DATE}: YYYY/MM/DD
  long long DialHz = 0;  // {FREQ} in MHz and {BAND}, when a rig reports the dial; 0: none
};

// The fields' clock values for `utc` (seconds since 1970, UTC).
void SetMacroTime(MacroFields& f, long long utc);
// text with each {MYCALL} {CALL} {NAME} {RST} {UTC} {DATE} {FREQ} {BAND}
// replaced by its value (empty when unknown) and {RX} by ReceiveMark; any
// other {WORD} stays as it stands. Then as OperatorText.
std::string ExpandMacro(const std::string& text, const MacroFields& f);

// The dial in MHz, "14.071" (kHz resolution), "" for 0.
std::string DialMhz(long long hz);
// The amateur band of a dial frequency, as ADIF names it ("20m", "70cm"),
// "" outside the bands.
std::string BandName(long long hz);

// The eight macros of the extended settings: `macro.N = TEXT` and
// `macro.N.name = NAME`, N 1..8. Absent keys give the defaults below.
constexpr int MacroCount = 8;
struct Macro {
  std::string Name, Text;
};
std::vector<Macro> LoadMacros();
// Writes the eight macros into the extended settings and the file.
void SaveMacros(const std::vector<Macro>& macros);
