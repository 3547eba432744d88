// SPDX-License-Identifier: GPL-3.0-or-later
// Station settings: reading "QUORIVEN.INI" at start-up, the call texts, and
// the Set Up panel's OK and Cancel.
#include "station/settings.h"

#include <sys/stat.h>

#include <cstring>

#include "station_fixture.h"

namespace {
const std::pair<std::string, std::string> NoConfigWarning{
    AudioAlertTitle, "No Configuration File !\nRun Set Up if you want to Transmit"};
}  // namespace

class StationSettings : public StationTest {};

TEST_F(StationSettings, StartUpWithoutAReadableFileWarnsOnceAndTakesEmptySettings) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"missing", [] {}},
      // Exists, but reading it fails.
      {"a directory", [] { std::filesystem::create_directory("QUORIVEN.INI"); }},
      // Would block the start-up for ever, or feed it without end.
      {"a FIFO", [] { ASSERT_EQ(mkfifo("QUORIVEN.INI", 0644), 0); }},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "QUORIVEN.INI"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    station.ResetRecord();
    alerts.clear();
    c.make();
    form.RadioGroup1.SetItemIndex(1);
    LoadStationSettings();
    EXPECT_EQ(alerts, (std::vector{NoConfigWarning}));
    EXPECT_STREQ(station.Record().MyCall, "");  // not "NOCALL"
    EXPECT_STREQ(station.Record().PttPort, "NONE");
    EXPECT_STREQ(station.Record().PttDelay, "");
    EXPECT_STREQ(station.Record().CqText, "");
    EXPECT_STREQ(station.Record().QrzText, "");
    EXPECT_EQ(form.RadioGroup1.ItemIndex(), 4);
    EXPECT_TRUE(lines.Events.empty());
    std::filesystem::remove("QUORIVEN.INI");
  }
}

TEST_F(StationSettings, StartUpReadsThreeBoundedWords) {
  struct Case {
    std::string file;
    const char *call, *port, *delay;
  };
  const Case cases[] = {
      {"G4ABC COM1 ON", "G4ABC", "COM1", "ON"},
      {"\n G4ABC\tCOM2\r\n\vNONE\f more words", "G4ABC", "COM2", "NONE"},
      // A two-word call sign shifts every later word.
      {"AB1 CD COM3 ON", "AB1", "CD", "COM3"},
      // Words longer than their fields are cut; the rest of the word is not the next word.
      {"ABCDEFGHIJKLMNOPQ COM3X ONWARD", "ABCDEFGHIJKLMN", "COM3", "ONWA"},
      // Missing words keep the empty start-up values, and "" is not "NONE".
      {"G4ABC", "G4ABC", "", ""},
      {"", "", "", ""},
      {"g4abc com1 on", "g4abc", "com1", "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    station.ResetRecord();
    lines.Events.clear();
    WriteFile("QUORIVEN.INI", c.file);
    LoadStationSettings();
    EXPECT_TRUE(alerts.empty());
    EXPECT_STREQ(station.Record().MyCall, c.call);
    EXPECT_STREQ(station.Record().PttPort, c.port);
    EXPECT_STREQ(station.Record().PttDelay, c.delay);
    EXPECT_EQ(lines.Events.empty() ? "" : lines.Events[0], "open " + std::string(c.port));
    EXPECT_EQ(form.RadioGroup1.ItemIndex(), 4);  // the groups are set when the panel opens
  }
}

// Start-up puts two spaces between the QRZ calls, OK one; the longest call
// sign is held whole in both texts.
TEST_F(StationSettings, CallTextsAtStartUpAndAfterOk) {
  struct Case {
    const char* call;
    const char *cq, *qrzStartUp, *qrzOk;
  };
  const Case cases[] = {
      {"G4ABC", "  CQ CQ CQ CQ CQ DE  G4ABC G4ABC G4ABC G4ABC  AR PSE KKKKK", "  QRZ QRZ QRZ DE  G4ABC  G4ABC KKK",
       "  QRZ QRZ QRZ DE  G4ABC G4ABC KKK"},
      {"ABCDEFGHIJKLMN",
       "  CQ CQ CQ CQ CQ DE  ABCDEFGHIJKLMN ABCDEFGHIJKLMN ABCDEFGHIJKLMN ABCDEFGHIJKLMN  AR PSE KKKKK",
       "  QRZ QRZ QRZ DE  ABCDEFGHIJKLMN  ABCDEFGHIJKLMN KKK", "  QRZ QRZ QRZ DE  ABCDEFGHIJKLMN ABCDEFGHIJKLMN KKK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    WriteFile("QUORIVEN.INI", std::string(c.call) + " NONE NONE");
    LoadStationSettings();
    EXPECT_STREQ(station.Record().CqText, c.cq);
    EXPECT_STREQ(station.Record().QrzText, c.qrzStartUp);
    SetUp1Click();
    BitBtn1Click();
    EXPECT_STREQ(station.Record().CqText, c.cq);
    EXPECT_STREQ(station.Record().QrzText, c.qrzOk);
  }
}

TEST_F(StationSettings, OkWritesTheBoxAsTypedThenRereadsIt) {
  struct Case {
    std::string box;
    int caret;  // -1: the end
    int portItem, delayItem;
    std::string bytes;
    const char *call, *port, *delay;
  };
  const Case cases[] = {
      {"", -1, 0, 0, "NOCALL  COM1 NONE", "NOCALL", "COM1", "NONE"},
      {"G4ABC", -1, 1, 1, "G4ABC COM2 ON", "G4ABC", "COM2", "ON"},
      {"G4ABC", -1, 2, 0, "G4ABC COM3 NONE", "G4ABC", "COM3", "NONE"},
      {"G4ABC", -1, 3, 1, "G4ABC COM4 ON", "G4ABC", "COM4", "ON"},
      {"G4ABC", -1, 4, 1, "G4ABC NONE ON", "G4ABC", "NONE", "ON"},
      {"G4ABC", -1, -1, -1, "G4ABC NONE NONE", "G4ABC", "NONE", "NONE"},
      // Two words typed as the call: each later word shifts.
      {"AB1 CD", -1, 0, 1, "AB1 CD COM1 ON", "AB1", "CD", "COM1"},
      // The words go in at the caret, wherever the operator left it.
      {"G4ABC", 2, 0, 1, "G4 COM1 ONABC", "G4", "COM1", "ONAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    station.ResetRecord();
    WriteFile("QUORIVEN.INI", "OLDLONGCALL COM1 NONE AND MORE");  // replaced whole
    SetUp1Click();
    form.Memo3.Clear();
    form.Memo3.Insert(c.box);
    if (c.caret >= 0) form.Memo3.Select(c.caret, 0);
    form.RadioGroup1.SetItemIndex(c.portItem);
    form.RadioGroup2.SetItemIndex(c.delayItem);
    BitBtn1Click();
    EXPECT_EQ(ReadFile("QUORIVEN.INI"), c.bytes);
    EXPECT_STREQ(station.Record().MyCall, c.call);
    EXPECT_STREQ(station.Record().PttPort, c.port);
    EXPECT_STREQ(station.Record().PttDelay, c.delay);
    EXPECT_FALSE(form.Panel1.Visible() || form.Panel1.Enabled());
    EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  }
}

TEST_F(StationSettings, OpeningThePanelSetsTheGroupsOnlyOnExactWords) {
  struct Case {
    const char *port, *delay;
    int portItem, delayItem;  // from 2 and 1
  };
  const Case cases[] = {
      {"COM1", "NONE", 0, 0}, {"COM4", "ON", 3, 1},  {"NONE", "NONE", 4, 0}, {"com1", "on", 2, 1},
      {"", "", 2, 1},         {"COM5", "OFF", 2, 1}, {"CD", "COM1", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.port << "\" \"" << c.delay << '"');
    std::strcpy(station.Record().MyCall, "G4ABC");
    std::strcpy(station.Record().PttPort, c.port);
    std::strcpy(station.Record().PttDelay, c.delay);
    form.Memo3.Insert("LEFT OVER");
    form.RadioGroup1.SetItemIndex(2);
    form.RadioGroup2.SetItemIndex(1);
    SetUp1Click();
    EXPECT_EQ(form.RadioGroup1.ItemIndex(), c.portItem);
    EXPECT_EQ(form.RadioGroup2.ItemIndex(), c.delayItem);
    EXPECT_EQ(form.Memo3.Text(), "G4ABC");  // refilled on every opening
    EXPECT_EQ(form.Memo3.SelStart(), 5);
    EXPECT_TRUE(form.Panel1.Visible() && form.Panel1.Enabled());
    EXPECT_EQ(Ui.ActiveControl, &form.Memo3);
  }
}

// A file that cannot be created, or a FIFO in its place (which an open for
// writing would wait on for ever): the warning, and nothing after the panel
// closed (settings, call texts, port and focus as they were).
TEST_F(StationSettings, OkWithoutAFileToWriteChangesNoSetting) {
  for (const bool fifo : {false, true}) {
  SCOPED_TRACE(fifo ? "FIFO" : "directory");
  alerts.clear();
  std::filesystem::remove_all("QUORIVEN.INI");
  WriteFile("QUORIVEN.INI", "G4ABC COM2 NONE");
  LoadStationSettings();
  auto texts = [this] {
    const ModemStateRecord& m = station.Record();
    return std::vector<std::string>{m.MyCall, m.PttPort, m.PttDelay, m.CqText, m.QrzText};
  };
  const std::vector<std::string> before = texts();
  std::filesystem::remove("QUORIVEN.INI");
  if (fifo) ASSERT_EQ(mkfifo("QUORIVEN.INI", 0600), 0);
  else std::filesystem::create_directory("QUORIVEN.INI");
  alerts.clear();
  SetUp1Click();
  form.RadioGroup1.SetItemIndex(4);
  form.RadioGroup2.SetItemIndex(1);
  lines.Events.clear();
  BitBtn1Click();
  EXPECT_EQ(alerts,
            (std::vector<std::pair<std::string, std::string>>{{AudioAlertTitle, "Cannot create file QUORIVEN.INI"}}));
  EXPECT_EQ(texts(), before);
  EXPECT_TRUE(station.Record().ComOpen);
  EXPECT_TRUE(lines.Events.empty());
  EXPECT_FALSE(form.Panel1.Visible() || form.Panel1.Enabled());
  EXPECT_EQ(Ui.ActiveControl, &form.Memo3);
  EXPECT_EQ(std::filesystem::status("QUORIVEN.INI").type(),
            fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // nothing left beside it
  }
}

TEST_F(StationSettings, CancelSavesNothing) {
  WriteFile("QUORIVEN.INI", "G4ABC COM2 NONE");
  LoadStationSettings();
  SetUp1Click();
  form.Memo3.Insert("XYZ");
  form.RadioGroup1.SetItemIndex(4);
  form.RadioGroup2.SetItemIndex(1);
  lines.Events.clear();
  BitBtn2Click();
  EXPECT_EQ(ReadFile("QUORIVEN.INI"), "G4ABC COM2 NONE");
  EXPECT_STREQ(station.Record().MyCall, "G4ABC");
  EXPECT_STREQ(station.Record().PttPort, "COM2");
  EXPECT_STREQ(station.Record().PttDelay, "NONE");
  EXPECT_TRUE(lines.Events.empty());
  EXPECT_FALSE(form.Panel1.Visible() || form.Panel1.Enabled());
  EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  EXPECT_EQ(form.RadioGroup1.ItemIndex(), 4);  // the unsaved choice shows until the next opening
  SetUp1Click();
  EXPECT_EQ(form.RadioGroup1.ItemIndex(), 1);
  EXPECT_EQ(form.RadioGroup2.ItemIndex(), 0);
}
