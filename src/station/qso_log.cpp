// SPDX-License-Identifier: GPL-3.0-or-later
// ADIF records of the contacts, appended to the station's log book.
#include "station/qso_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/regular_file.h"
#include "station/macro_text.h"

QsoRecord CurrentQso;

namespace {
std::string Utc(long long t, const char* format) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// "<NAME:LENGTH>VALUE " for a value that is not empty.
std::string Field(const char* name, std::string value) {
  if (value.empty()) return "";
  for (char& c : value)
    if (c < 32 || c > 126) c = '?';
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value + " ";
}

// MHz with the dial's every Hz.
std::string FrequencyMhz(long long hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", hz / 1000000, hz % 1000000);
  return buf;
}
}  // namespace

void NoteQsoCall(const std::string& call, long long now) {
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
