// SPDX-License-Identifier: GPL-3.0-or-later
// The QSO log: the contact in hand (the log dialog's fields, which the macros'
// {NAME} and {RST} read), and its records appended to "qso.adi" in the
// station directory as ADIF 3.1 ADI.
#pragma once
#include <string>

constexpr char QsoLogName[] = "qso.adi";
constexpr char AdifSubmodeKey[] = "adif-submode";  // kemro.conf: the SUBMODE written, none when absent
constexpr char QsoLogAlertTitle[] = "QSO log";

struct QsoRecord {
  std::string Call;              // the other station
  long long TimeOn = 0, TimeOff = 0;  // seconds since 1970, UTC
  long long DialHz = 0;          // the rig's dial, 0 when none reported
  std::string RstSent, RstRcvd, Name, Qth, Comment;
};

// The contact in hand: what the log dialog showed last, until it is logged.
extern QsoRecord CurrentQso;

// The other station's call was heard or sent now: the contact's TimeOn,
// unless this call already has one.
void NoteQsoCall(const std::string& call, long long now);

// Whether `word` looks like a call sign: 3 to 14 of A..Z, 0..9 and '/', whose
// longest '/' part is one to three letters or digits (a letter among them),
// a digit, then one to four letters ("G4ABC", "VK2/G4ABC/P", "2E0XYZ";
// not "599", "40M", "TNX").
bool LooksLikeCall(const std::string& word);
// The call-shaped word of `text` around byte `at` (letters, digits and '/'
// either side of it, upper-cased), or "".
std::string CallAt(const std::string& text, size_t at);

// The file's header, and one record (empty fields left out; characters that
// ADI cannot carry, outside ASCII 32..126, as '?').
std::string AdifHeader(long long now);
std::string AdifRecord(const QsoRecord& q, const std::string& myCall, const std::string& submode);

// Appends the record to QsoLogName (with the header when the file is new),
// whole or not at all. "" or the reason, naming the file.
std::string LogQso(const QsoRecord& q, const std::string& myCall, const std::string& submode, long long now);
