// SPDX-License-Identifier: GPL-3.0-or-later
// The QSO log book: records read back by an ADI reader of this test's own,
// field by field; a file that is only ever appended to; and its errors.
#include "station/qso_log.h"

#include <sys/stat.h>

#include <map>

#include "station_fixture.h"

namespace {
using Record = std::map<std::string, std::string>;

// ADI as the format gives it: text up to <EOH> is the header (when the file
// does not start with '<'), then <NAME:LENGTH>VALUE fields, <EOR> ending each
// record. Field names are case-blind; a type after a second ':' is ignored.
struct Adi {
  Record Header;
  std::vector<Record> Records;
  bool Ok = true;
};

Adi ReadAdi(const std::string& text) {
  Adi adi;
  Record current;
  bool inHeader = !text.empty() && text[0] != '<';
  for (size_t i = 0; (i = text.find('<', i)) != std::string::npos;) {
    const size_t close = text.find('>', i);
    if (close == std::string::npos) {
      adi.Ok = false;
      break;
    }
    std::string tag = text.substr(i + 1, close - i - 1);
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    i = close + 1;
    if (tag == "EOH") {
      adi.Header = current, current.clear(), inHeader = false;
      continue;
    }
    if (tag == "EOR") {
      adi.Records.push_back(current), current.clear();
      continue;
    }
    const size_t colon = tag.find(':');
    if (colon == std::string::npos) {
      adi.Ok = false;
      break;
    }
    const size_t length = std::stoul(tag.substr(colon + 1));
    if (i + length > text.size()) {
      adi.Ok = false;
      break;
    }
    current[tag.substr(0, colon)] = text.substr(i, length);
    i += length;
  }
  adi.Ok = adi.Ok && current.empty() && !inHeader;
  return adi;
}

class QsoLog : public StationTest {};

QsoRecord Contact() {
  QsoRecord q;
  q.Call = "DL1XYZ";
  q.TimeOn = 1798275900;   // 2026-12-26 09:05:00 UTC
  q.TimeOff = 1798276392;  // 09:13:12
  q.DialHz = 14071500;
  q.RstSent = "599";
  q.RstRcvd = "579";
  q.Name = "HANS";
  q.Qth = "Bad T\xf6lz";  // a Latin-1 o-umlaut from the dialog: ADI is ASCII
  q.Comment = "first <QSO> on: 2 tones";
  return q;
}

TEST_F(QsoLog, RecordsAreAppendedAndReadBackFieldByField) {
  QsoRecord second = Contact();
  second.Call = "K1ABC";
  second.TimeOn = 1798329540;   // 23:59:00
  second.TimeOff = 1798329660;  // 00:01:00 the next day
  second.DialHz = 0;            // no rig
  second.RstSent = second.RstRcvd = second.Name = second.Qth = second.Comment = "";
  ASSERT_EQ(LogQso(Contact(), "G4ABC", "", 1798276400), "");
  const std::string first = ReadFile(QsoLogName);
  ASSERT_EQ(LogQso(second, "G4ABC", "MFSK9", 1798329700), "");
  const std::string both = ReadFile(QsoLogName);
  EXPECT_EQ(both.substr(0, first.size()), first);  // appended: what was there stays byte for byte

  const Adi adi = ReadAdi(both);
  ASSERT_TRUE(adi.Ok) << both;
  EXPECT_EQ(adi.Header.at("ADIF_VER"), "3.1.0");
  EXPECT_EQ(adi.Header.at("PROGRAMID"), "Kemro");
  EXPECT_EQ(adi.Header.at("CREATED_TIMESTAMP"), "20261226 091320");
  ASSERT_EQ(adi.Records.size(), 2u);
  EXPECT_EQ(adi.Records[0], (Record{{"CALL", "DL1XYZ"},
                                   {"QSO_DATE", "20261226"},
                                   {"TIME_ON", "090500"},
                                   {"TIME_OFF", "091312"},
                                   {"BAND", "20m"},
                                   {"FREQ", "14.071500"},
                                   {"MODE", "MFSK"},
                                   {"RST_SENT", "599"},
                                   {"RST_RCVD", "579"},
                                   {"NAME", "HANS"},
                                   {"QTH", "Bad T?lz"},
                                   {"COMMENT", "first <QSO> on: 2 tones"},
                                   {"STATION_CALLSIGN", "G4ABC"}}));
  EXPECT_EQ(adi.Records[1], (Record{{"CALL", "K1ABC"},
                                   {"QSO_DATE", "20261226"},
                                   {"TIME_ON", "235900"},
                                   {"QSO_DATE_OFF", "20261227"},
                                   {"TIME_OFF", "000100"},
                                   {"MODE", "MFSK"},
                                   {"SUBMODE", "MFSK9"},
                                   {"STATION_CALLSIGN", "G4ABC"}}));
}

// A log book that cannot be written is named with the reason, and what was
// in it stays as it was.
TEST_F(QsoLog, AFileThatCannotTakeTheRecordIsLeftAsItWas) {
  std::filesystem::create_directory(QsoLogName);
  const std::string error = LogQso(Contact(), "G4ABC", "", 0);
  EXPECT_EQ(error.rfind(std::string("Cannot write the QSO log ") + QsoLogName + ": ", 0), 0u) << error;
  std::filesystem::remove(QsoLogName);
  WriteFile(QsoLogName, "kept\n<EOH>\n");
  chmod(QsoLogName, 0444);
  if (geteuid() != 0) {
    EXPECT_NE(LogQso(Contact(), "G4ABC", "", 0), "");
  }
  chmod(QsoLogName, 0644);
  EXPECT_EQ(ReadFile(QsoLogName).substr(0, 11), "kept\n<EOH>\n");
}

// The contact's start: the first time its call is heard or sent.
TEST(QsoCall, TheFirstTimeTheCallComesUp) {
  CurrentQso = {};
  NoteQsoCall("DL1XYZ", 100);
  NoteQsoCall("DL1XYZ", 200);
  EXPECT_EQ(CurrentQso.TimeOn, 100);
  NoteQsoCall("", 300);
  EXPECT_EQ(CurrentQso.Call, "DL1XYZ");
  NoteQsoCall("K1ABC", 400);
  EXPECT_EQ(CurrentQso.Call, "K1ABC");
  EXPECT_EQ(CurrentQso.TimeOn, 400);
  CurrentQso = {};
}
}  // namespace

namespace {
TEST(CallCapture, CallShapedWordsOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"G4ABC", true},  {"DL1XYZ", true}, {"K1A", true},     {"2E0XYZ", true},  {"9A1AA", true},
      {"VK2/G4ABC/P", true}, {"G4ABC/P", true}, {"W1AW", true}, {"599", false},   {"40M", false},
      {"TNX", false},   {"RST599", false}, {"G4", false},    {"G4ABCDE", false}, {"/", false},
      {"G4ABC/", true}, {"ABCD1EFG", false}, {"", false},
  };
  for (auto [word, call] : cases) EXPECT_EQ(LooksLikeCall(word), call) << word;
}

TEST(CallCapture, TheWordAroundTheClick) {
  const std::string pane = "CQ CQ DE g4abc/p K\nDL1XYZ: UR 599";
  EXPECT_EQ(CallAt(pane, 9), "G4ABC/P");   // inside, lower case as printed
  EXPECT_EQ(CallAt(pane, 15), "G4ABC/P");  // its last character
  EXPECT_EQ(CallAt(pane, 19), "DL1XYZ");   // a line's first word, ':' after it
  EXPECT_EQ(CallAt(pane, 16), "");         // the space
  EXPECT_EQ(CallAt(pane, 28), "");         // "599"
  EXPECT_EQ(CallAt(pane, 0), "");          // "CQ"
  EXPECT_EQ(CallAt(pane, 500), "");
}
}  // namespace
