// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's prepared text, upper-cased with its line ends as spaces, and
// the macros with their variables.
#include "station/macro_text.h"

#include <cstdio>
#include <ctime>

#include "platform/regular_file.h"
#include "station/settings_file.h"
#include "tx/transmitter.h"

// Turns prepared text into what goes on the air and keeps the macros in the extended settings.
// ExpandMacro fills the variables from fields the caller has set beforehand, the clock values
// through SetMacroTime, and derives the frequency and band from the dial itself. Its result passes
// through OperatorText last, so inserted values are upper-cased along with the text around them.
// LoadMacros and SaveMacros build their keys with the same helper, so what one writes the other
// finds.
std::string OperatorText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += ' ';
      // Steps over the LF of a CRLF so that the pair gives one space; LF followed by CR is two
      // line ends and gives two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return out;
}

void SetMacroTime(MacroFields& f, long long utc) {
  const std::tm tm = UtcTime(static_cast<std::time_t>(utc));
  char buf[16];
  std::strftime(buf, sizeof buf, "%H%M", &tm);
  f.Utc = buf;
  std::strftime(buf, sizeof buf, "%Y/%m/%d", &tm);
  f.Date = buf;
}

std::string DialMhz(long long hz) {
  if (hz <= 0) return "";
  char buf[32];
  // Whole-number division cuts off what is below 1 kHz instead of rounding: 14070900 gives
  // "14.070".
  std::snprintf(buf, sizeof buf, "%lld.%03lld", hz / 1000000, hz / 1000 % 1000);
  return buf;
}

std::string BandName(long long hz) {
  struct Band {
    long long low, high;  // Hz, the widest of the three regions
    const char* name;
  };
  static const Band bands[] = {
      {1800000, 2000000, "160m"},     {3500000, 4000000, "80m"},      {5060000, 5450000, "60m"},
      {7000000, 7300000, "40m"},      {10100000, 10150000, "30m"},    {14000000, 14350000, "20m"},
      {18068000, 18168000, "17m"},    {21000000, 21450000, "15m"},    {24890000, 24990000, "12m"},
      {28000000, 29700000, "10m"},    {50000000, 54000000, "6m"},     {70000000, 71000000, "4m"},
      {144000000, 148000000, "2m"},   {420000000, 450000000, "70cm"},
  };
  // Both edges belong to the band: 7300000 is still "40m", 7300001 is in none.
  for (const Band& b : bands)
    if (hz >= b.low && hz <= b.high) return b.name;
  return "";
}

std::string ExpandMacro(const std::string& text, const MacroFields& f) {
  const std::pair<const char*, std::string> values[] = {
      {"MYCALL", f.MyCall}, {"CALL", f.Call},          {"NAME", f.Name},           {"RST", f.Rst},
      {"UTC", f.Utc},       {"DATE", f.Date},          {"FREQ", DialMhz(f.DialHz)}, {"BAND", BandName(f.DialHz)},
      {"RX", std::string(1, ReceiveMark)},
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // With no closing brace ahead this stays npos, and the '{' is copied like any other character.
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    bool known = false;
    if (close != std::string::npos) {
      const std::string word = text.substr(i + 1, close - i - 1);
      for (const auto& [name, value] : values) {
        if (word != name) continue;
        // The value goes straight to the output and is not scanned again, so braces inside a name
        // or call are not expanded.
        out += value;
        known = true;
        break;
      }
    }
    if (known) {
      i = close + 1;
    } else {
      // Moves on by one character only, so the inside of an unknown word is still searched:
      // "{A{CALL}" keeps "{A" and fills in {CALL}.
      out += text[i++];
    }
  }
  return OperatorText(out);
}

namespace {
const Macro Defaults[MacroCount] = {
    {"CQ", "CQ CQ CQ DE {MYCALL} {MYCALL} {MYCALL} K {RX}"},
    {"Answer", "{CALL} DE {MYCALL} {MYCALL} KN {RX}"},
    {"Report", "{CALL} DE {MYCALL} UR RST {RST} {RST} {CALL} DE {MYCALL} KN {RX}"},
    {"73", "{CALL} DE {MYCALL} TNX QSO {NAME} 73 {CALL} DE {MYCALL} SK {RX}"},
    {"Macro 5", ""},
    {"Macro 6", ""},
    {"Macro 7", ""},
    {"Macro 8", ""},
};

// `n` counts from 0 but the keys from 1: n = 0 gives "macro.1" and "macro.1.name".
std::string Key(int n, bool name) { return "macro." + std::to_string(n + 1) + (name ? ".name" : ""); }
}  // namespace

std::vector<Macro> LoadMacros() {
  std::vector<Macro> macros;
  for (int n = 0; n < MacroCount; ++n)
    macros.push_back({ExtendedSettings.GetString(Key(n, true), Defaults[n].Name),
                      ExtendedSettings.GetString(Key(n, false), Defaults[n].Text)});
  return macros;
}

void SaveMacros(const std::vector<Macro>& macros) {
  // A list shorter than MacroCount leaves the remaining keys as they were; entries beyond it are
  // ignored.
  for (int n = 0; n < MacroCount && n < static_cast<int>(macros.size()); ++n) {
    ExtendedSettings.Set(Key(n, true), macros[n].Name);
    ExtendedSettings.Set(Key(n, false), macros[n].Text);
  }
  SaveExtendedSettings();
}
