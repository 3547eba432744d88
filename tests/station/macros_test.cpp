// SPDX-License-Identifier: GPL-3.0-or-later
// CQ, QRZ, the exchange macros, the text files and the upper-casing of
// typed keys: what each puts into Memo4, and where the focus goes.
#include "station/macros.h"

#include <sys/stat.h>

#include <cstring>

#include "station_fixture.h"
#include "station/macro_text.h"
#include "station/qso_log.h"
#include "station/settings.h"
#include "station/settings_file.h"
#include "tx/transmitter.h"

// Runs the macro buttons, text file insertion and saved macros against one station form, then
// checks the text functions beneath them on plain strings. A form test puts text and a selection
// in Memo4, sets the focus to a known value, acts, and compares memo, focus and, for files, the
// alerts. Settings and text files are real files written by the tests, so they have to exist
// before the load or insertion that reads them. The form, the focus and the current contact are
// shared state, which is why loops reset them before each case.
class Macros : public StationTest {
 protected:
  // Memo4 holding "XY" with "Y" selected: an insertion replaces the "Y".
  void TypeAhead() {
    // Adds to Memo4 without emptying it, so a loop clears the memo first; leftover text could
    // leave something other than "Y" selected.
    form.Memo4.Insert("XY");
    form.Memo4.Select(1, 1);
  }
};

TEST_F(Macros, CqAndQrzWithoutConfigurationOnlyRemoveTheSelectionAndFocus) {
  LoadStationSettings();
  for (void (*click)() : {Button7Click, Button8Click}) {
    form.Memo4.Clear();
    TypeAhead();
    // Without this the focus left by the first button would satisfy the check for the second.
    Ui.ActiveControl = nullptr;
    click();
    EXPECT_EQ(form.Memo4.Text(), "X");
    EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  }
}

TEST_F(Macros, CqAndQrzGoInAtTheCaret) {
  WriteFile("QUORIVEN.INI", "G4ABC NONE NONE");
  LoadStationSettings();
  TypeAhead();
  Button7Click();
  EXPECT_EQ(form.Memo4.Text(), "X  CQ CQ CQ CQ CQ DE  G4ABC G4ABC G4ABC G4ABC  AR PSE KKKKK");
  // Nothing is cleared or selected in between: the QRZ text lands at the caret the CQ text left
  // behind it.
  Button8Click();
  EXPECT_EQ(form.Memo4.Text(),
            "X  CQ CQ CQ CQ CQ DE  G4ABC G4ABC G4ABC G4ABC  AR PSE KKKKK  QRZ QRZ QRZ DE  G4ABC  G4ABC KKK");
}

TEST_F(Macros, ExchangeMacrosCarryTheOtherCallWithoutTheClipboard) {
  struct Case {
    void (*click)();
    std::string other;
    const char* call;
    std::string memo4;  // after "X" (the selected "Y" replaced); unchanged "XY" when nothing happens
  };
  // In the line-end cases the two spaces before DE are the call's own line end and the macro's
  // separator.
  const Case cases[] = {
      {Button10Click, "DL1XYZ", "G4ABC", "X DL1XYZ DE G4ABC"},
      {Button11Click, "DL1XYZ", "G4ABC", "X DL1XYZ DE G4ABC AR PSE KKK"},
      {Button11Click, "DL1XYZ", "NOCALL", "X DL1XYZ DE NOCALL AR PSE KKK"},
      // The call goes in as it goes on the air: upper case, its line end one space.
      {Button10Click, "dl1xyz\r\n", "G4ABC", "X DL1XYZ  DE G4ABC"},
      {Button11Click, "g4\rabc\n", "G4ABC", "X G4 ABC  DE G4ABC AR PSE KKK"},
      {Button10Click, "", "G4ABC", "XY"},
      {Button11Click, "", "G4ABC", "XY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo4);
    // strcpy checks no length, so a call in the table has to fit MyCall with its terminating null.
    std::strcpy(station.Record().MyCall, c.call);
    form.Memo4.Clear();
    TypeAhead();
    form.Memo6.Clear();
    form.Memo6.Insert(c.other);
    // A marker text: a button that copied Memo6 by way of the clipboard would overwrite it.
    form.SystemClipboard.SetText("operator's own");
    Ui.ActiveControl = &form.Memo6;
    c.click();
    EXPECT_EQ(form.Memo4.Text(), c.memo4);
    EXPECT_EQ(form.Memo6.Text(), c.other);
    EXPECT_EQ(form.SystemClipboard.Text(), "operator's own");
    if (c.other.empty()) {
      EXPECT_EQ(Ui.ActiveControl, &form.Memo6);  // nothing at all: not even the focus moves
    } else {
      EXPECT_EQ(form.Memo6.SelText(), c.other);
      EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
    }
  }
}

TEST_F(Macros, TextFilesKeepLettersDigitsAndSpacesUpperCasedWithLineEndsAsSpaces) {
  struct Case {
    const char* what;
    std::string bytes, kept;
  };
  const std::string b300(300, 'B');
  // Dropped characters leave no gap, so "IC-7300" becomes "IC7300", while LF followed by CRLF is
  // two line ends and gives two spaces. The limit counts kept characters, not bytes read: ten dots
  // and 300 B's still yield 255 B's, where a byte limit would yield 245. With 254 B's the CRLF is
  // the 255th character and the C is lost. The split literals stop a hex escape from swallowing a
  // following letter such as B or C.
  const Case cases[] = {
      {"punctuation", "CQ: DE, G4ABC.\r\n", "CQ DE G4ABC "},
      {"each line end one space", "END\r\nSTART\nNEXT\rLAST\n\r\nTAB\tX", "END START NEXT LAST  TABX"},
      {"lower case and digits", "lower Case 123 ?/()", "LOWER CASE 123 "},
      {"the operator's text",
       "Rig: IC-7300, 100 W.\r\nAnt: dipole @ 10 m; name Hans!\r\n",
       "RIG IC7300 100 W ANT DIPOLE  10 M NAME HANS "},
      {"bytes above 127",
       "A\xe9"
       "B\xff"
       "C\x80",
       "ABC"},
      {"Ctrl-Z ends the file",
       "AB\x1a"
       "CD",
       "AB"},
      {"255 kept characters", std::string(10, '.') + b300, b300.substr(0, 255)},
      {"a line end counts as a kept space", std::string(254, 'B') + "\r\nC", std::string(254, 'B') + " "},
      {"empty", "", ""},
      {"nothing kept but the line end", "!?.,\r\n", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("2.TXT", c.bytes);
    form.Memo4.Clear();
    TypeAhead();
    Ui.ActiveControl = nullptr;
    InsertTextFile("2.TXT");
    // Holds for the empty file too: it is readable, so the selection still goes and the focus
    // still moves.
    EXPECT_EQ(form.Memo4.Text(), "X" + c.kept);
    EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  }
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Macros, ATextFileThatCannotBeReadIsNotAvailable) {
  struct Case {
    const char* name;
    void (*make)();
  };
  // Files stay in place from case to case, so the missing 1.TXT has to come before the link of
  // that name.
  const Case cases[] = {
      {"1.TXT", [] {}},
      {"3.TXT", [] { std::filesystem::create_directory("3.TXT"); }},  // exists, cannot be read
      // Would block the window for ever, or feed it without end.
      {"2.TXT", [] { ASSERT_EQ(mkfifo("2.TXT", 0644), 0); }},
      {"1.TXT", [] { std::filesystem::create_symlink("/dev/zero", "1.TXT"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.clear();
    c.make();
    form.Memo4.Clear();
    TypeAhead();
    Ui.ActiveControl = nullptr;
    InsertTextFile(c.name);
    // Comparing the whole list also catches a second alert for the same file.
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {FilesAlertTitle, std::string(c.name) + " File Not Available"}}));
    EXPECT_EQ(form.Memo4.Text(), "XY");
    EXPECT_EQ(form.Memo4.SelText(), "Y");
    EXPECT_EQ(Ui.ActiveControl, nullptr);
  }
}

TEST(TypedKeys, OnlyAToZAreUpperCased) {
  // The backquote and the brace are the neighbours of a and z in ASCII, so a range one too wide at
  // either end fails.
  const std::pair<char, char> cases[] = {
      {'a', 'A'}, {'m', 'M'}, {'z', 'Z'},   {'A', 'A'},       {'`', '`'},       {'{', '{'},
      {'0', '0'}, {' ', ' '}, {'\r', '\r'}, {'\x1b', '\x1b'}, {'\xe9', '\xe9'}, {'\xff', '\xff'},
  };
  for (auto [typed, passed] : cases) {
    // UpperCaseKey changes its argument in place; the copy keeps the typed key for the failure
    // message.
    char key = typed;
    UpperCaseKey(key);
    EXPECT_EQ(key, passed) << static_cast<int>(static_cast<unsigned char>(typed));
  }
}

TEST(PreparedText, UpperCasedWithEachLineEndOneSpace) {
  // Unlike text file insertion, this keeps punctuation, tabs and bytes above 127.
  const std::pair<std::string, std::string> cases[] = {
      {"dl1xyz", "DL1XYZ"},
      {"a\r\nb\nc\rd", "A B C D"},
      {"\n\r", "  "},          // LF then CR: two line ends
      {"\r\n\r\n", "  "},      // two CRLFs
      {"x\r", "X "},            // a CR at the very end
      {"{}`~@?\t\xe9\xff", "{}`~@?\t\xe9\xff"},  // only a..z and line ends change
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(OperatorText(in), out) << in;
}

TEST(MacroVariables, EachVariableAndWhatIsNotOne) {
  MacroFields f;
  f.MyCall = "G4ABC";
  f.Call = "DL1XYZ";
  f.Name = "Hans";
  f.Rst = "599";
  SetMacroTime(f, 1798275900);  // 2026-12-26 09:05:00 UTC
  f.DialHz = 14071500;
  // Names are matched before upper-casing: "{call}" is not a variable, yet comes out as "{CALL}".
  // The frequency is cut to whole kHz, so 14071500 Hz gives 14.071.
  const std::pair<std::string, std::string> cases[] = {
      {"{CALL} de {MYCALL} k", "DL1XYZ DE G4ABC K"},
      {"{NAME} {RST} {UTC} {DATE}", "HANS 599 0905 2026/12/26"},
      {"{FREQ} MHz {BAND}", "14.071 MHZ 20M"},
      {"{CALL}{CALL}", "DL1XYZDL1XYZ"},
      {"bk {RX}", std::string("BK ") + ReceiveMark},
      {"{call} {WORD} {} { {CALL", "{CALL} {WORD} {} { {CALL"},  // unknown words stand as they are
      {"line\r\nend", "LINE END"},
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(ExpandMacro(text, f), expanded) << text;
  // A known variable without a value expands to nothing, whereas an unknown word keeps its braces.
  f.DialHz = 0;  // no rig
  EXPECT_EQ(ExpandMacro("[{FREQ}][{BAND}]", f), "[][]");
  f.DialHz = 15000000;  // between bands
  EXPECT_EQ(ExpandMacro("[{BAND}]", f), "[]");
}

TEST(MacroVariables, Bands) {
  // The upper band edge is inclusive: 14350000 Hz is still 20m, one hertz more is no band.
  const std::pair<long long, const char*> cases[] = {
      {1800000, "160m"}, {3573000, "80m"},     {7074000, "40m"}, {10136000, "30m"},  {14350000, "20m"},
      {14350001, ""},    {28074000, "10m"},    {50313000, "6m"}, {144174000, "2m"},  {432000000, "70cm"},
      {0, ""},
  };
  for (auto [hz, band] : cases) EXPECT_EQ(BandName(hz), band) << hz;
}

TEST_F(Macros, MacrosRememberedInTheSettingsAndInsertedAtTheCaret) {
  WriteFile("kemro.conf", "macro.1 = cq de {MYCALL} {RX}\nmacro.1.name = My CQ\nmacro.8 = {CALL} {WORD}\n");
  LoadExtendedSettings();
  // The file names only macros 1 and 8, yet all eight slots come back.
  std::vector<Macro> m = LoadMacros();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0].Name, "My CQ");
  EXPECT_EQ(m[0].Text, "cq de {MYCALL} {RX}");
  EXPECT_EQ(m[1].Name, "Answer");  // absent: the default
  EXPECT_EQ(m[7].Text, "{CALL} {WORD}");
  std::strcpy(station.Record().MyCall, "G4ABC");
  form.Memo6.Insert("dl1xyz\r\n");
  TypeAhead();
  Ui.ActiveControl = nullptr;
  // The call's line end is dropped here, leaving one space before {WORD}; the exchange buttons
  // keep it as a second space.
  InsertMacro(m[7].Text, 1798275900);
  EXPECT_EQ(form.Memo4.Text(), "XDL1XYZ {WORD}");
  EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
  EXPECT_EQ(CurrentQso.Call, "DL1XYZ");  // sent: the contact's start
  EXPECT_EQ(CurrentQso.TimeOn, 1798275900);
  m[1] = {"Reply", "{CALL} UR {RST}"};
  // Saving has to write the changed second macro without losing the first one's name.
  SaveMacros(m);
  const std::string file = ReadFile("kemro.conf");
  EXPECT_NE(file.find("macro.2 = {CALL} UR {RST}\n"), std::string::npos) << file;
  EXPECT_NE(file.find("macro.2.name = Reply\n"), std::string::npos) << file;
  EXPECT_NE(file.find("macro.1.name = My CQ\n"), std::string::npos) << file;
  // The contact outlives this test, so it is emptied for those that run later.
  CurrentQso = {};
}
