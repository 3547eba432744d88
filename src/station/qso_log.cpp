// SPDX-License-Identifier: GPL-3.0-or-later
// ADIF records of the contacts, appended to the station's log book.
#include "station/qso_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/regular_file.h"
#include "station/macro_text.h"

// Keeps the contact in hand and turns contacts into ADIF text. NoteQsoCall sets the call and start
// time of the shared record, while LogQso writes whichever record it is handed, building header
// and record field by field before one append. LooksLikeCall and CallAt stand apart from this:
// they judge and pick out call signs in text and touch no shared state.
QsoRecord CurrentQso;

namespace {
std::string Utc(long long t, const char* format) {
  const std::tm tm = UtcTime(static_cast<std::time_t>(t));
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// "<NAME:LENGTH>VALUE " for a value that is not empty.
std::string Field(const char* name, std::string value) {
  // An empty value drops the whole field, so callers can add every field without testing it first.
  if (value.empty()) return "";
  // Replaces byte for byte, so the length written below stays true. Bytes above 127 are caught
  // whether char is signed (below 32) or unsigned (above 126).
  for (char& c : value)
    if (c < 32 || c > 126) c = '?';
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value + " ";
}

// MHz with the dial's every Hz.
std::string FrequencyMhz(long long hz) {
  char buf[32];
  // The padding to six digits keeps leading zeros: 7030000 gives "7.030000".
  std::snprintf(buf, sizeof buf, "%lld.%06lld", hz / 1000000, hz % 1000000);
  return buf;
}
}  // namespace

namespace {
// Exactly these, whatever the system's language.
bool Letter(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool LooksLikeCall(const std::string& word) {
  if (word.size() < 3 || word.size() > 14) return false;
  for (char c : word)
    if (!Letter(c) && !Digit(c) && c != '/') return false;
  std::string core;  // the longest part between '/'s
  for (size_t start = 0; start <= word.size();) {
    // After the last '/' find gives npos, which min turns into the word's end; `start` then passes
    // the size and the loop stops. "VK2/G4ABC/P" leaves "G4ABC" as the core, and of equally long
    // parts the first stays.
    const size_t end = std::min(word.find('/', start), word.size());
    if (end - start > core.size()) core = word.substr(start, end - start);
    start = end + 1;
  }
  // From the end: one to four letters, the digit, then the prefix.
  size_t letters = 0;
  while (letters < core.size() && Letter(core[core.size() - 1 - letters])) ++letters;
  // The 2 stands for the digit and at least one prefix character, which also keeps the subtraction
  // below from wrapping.
  if (letters < 1 || letters > 4 || letters + 2 > core.size()) return false;
  const size_t digit = core.size() - 1 - letters;
  // The digit's index is also the prefix's length: "2E0XYZ" has three closing letters, its digit
  // at 2 and the prefix "2E".
  if (!Digit(core[digit]) || digit > 3) return false;
  // A prefix of digits alone is refused: "40M" gets this far with the prefix "4" and fails here.
  return std::any_of(core.begin(), core.begin() + static_cast<long>(digit), Letter);
}

std::string CallAt(const std::string& text, size_t at) {
  const auto part = [](char c) { return Letter(c) || Digit(c) || (c >= 'a' && c <= 'z') || c == '/'; };
  // Lower case is accepted here because the word is upper-cased before LooksLikeCall, which knows
  // capitals only.
  if (at >= text.size() || !part(text[at])) return "";
  size_t b = at, e = at;
  while (b > 0 && part(text[b - 1])) --b;
  while (e < text.size() && part(text[e])) ++e;
  const std::string word = OperatorText(text.substr(b, e - b));
  return LooksLikeCall(word) ? word : "";
}

void NoteQsoCall(const std::string& call, long long now) {
  // The same call again keeps its first TimeOn, so repeating it during a contact does not move the
  // start.
  if (call.empty() || call == CurrentQso.Call) return;
  CurrentQso.Call = call;
  CurrentQso.TimeOn = now;
}

std::string AdifHeader(long long now) {
  return "Kemro QSO log\n" + Field("ADIF_VER", "3.1.0") + Field("PROGRAMID", "Kemro") +
         Field("PROGRAMVERSION", KEMRO_VERSION) + Field("CREATED_TIMESTAMP", Utc(now, "%Y%m%d %H%M%S")) + "<EOH>\n";
}

std::string AdifRecord(const QsoRecord& q, const std::string& myCall, const std::string& submode) {
  std::string r = Field("CALL", q.Call) + Field("QSO_DATE", Utc(q.TimeOn, "%Y%m%d")) +
                  Field("TIME_ON", Utc(q.TimeOn, "%H%M%S"));
  // Past midnight the end has a date of its own.
  if (Utc(q.TimeOff, "%Y%m%d") != Utc(q.TimeOn, "%Y%m%d")) r += Field("QSO_DATE_OFF", Utc(q.TimeOff, "%Y%m%d"));
  r += Field("TIME_OFF", Utc(q.TimeOff, "%H%M%S"));
  // Without a dial reading both fields are left out; outside the bands BandName is empty and only
  // FREQ is written.
  if (q.DialHz > 0) r += Field("BAND", BandName(q.DialHz)) + Field("FREQ", FrequencyMhz(q.DialHz));
  r += Field("MODE", "MFSK") + Field("SUBMODE", submode) + Field("RST_SENT", q.RstSent) +
       Field("RST_RCVD", q.RstRcvd) + Field("NAME", q.Name) + Field("QTH", q.Qth) + Field("COMMENT", q.Comment) +
       Field("STATION_CALLSIGN", myCall);
  return r + "<EOR>\n";
}

std::string LogQso(const QsoRecord& q, const std::string& myCall, const std::string& submode, long long now) {
  if (AppendRecord(QsoLogName, AdifHeader(now), AdifRecord(q, myCall, submode))) return "";
  return std::string("Cannot write the QSO log ") + QsoLogName + ": " + std::strerror(errno);
}
