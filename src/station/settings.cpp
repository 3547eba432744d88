// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing "QUORIVEN.INI", composing the call texts, and the Set Up
// panel. Words compare exactly and case-sensitively: "com1" is no port.
#include "station/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "modem/modem_state.h"
#include "station/station.h"
#include "platform/regular_file.h"
#include "tx/ptt.h"
#include "ui/alert.h"
#include "ui/form.h"

namespace {
constexpr char ConfigFile[] = "QUORIVEN.INI";
const char* const DelayWords[] = {"NONE", "ON"};  // by RadioGroup2 item, OFF and ON
const char* const NoPort = PttPortWords[NoPttPortItem];

constexpr char CqLead[] = "  CQ CQ CQ CQ CQ DE ";
constexpr char CqTail[] = " AR PSE KKKKK";
constexpr char QrzLead[] = "  QRZ QRZ QRZ DE ";
// Four calls with five single spaces between the six parts; two calls with
// four separator characters at start-up (one fewer after OK) and "KKK".
static_assert(sizeof(ModemStateRecord::CqText) == (sizeof CqLead - 1) + 4 * CallSignMax + 5 + (sizeof CqTail - 1) + 1);
static_assert(sizeof(ModemStateRecord::QrzText) == (sizeof QrzLead - 1) + 2 * CallSignMax + 4 + 3 + 1);

template <size_t N>
int WordIndex(const char* const (&words)[N], const char* word) {
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(words[i], word) == 0) return static_cast<int>(i);
  return -1;
}

// A radio group's word; "NONE" when no item is selected.
template <size_t N>
const char* WordAt(const char* const (&words)[N], int item) {
  return item >= 0 && static_cast<size_t>(item) < N ? words[item] : "NONE";
}

// The white space of "%s" in the C locale.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next word into a field of `size` bytes, cut to size - 1 characters and
// the rest of the word skipped; false, the field untouched, at end of file.
bool ReadWord(std::FILE* f, char* field, size_t size) {
  int c;
  do c = std::fgetc(f);
  while (c != EOF && IsSpace(c));
  if (c == EOF) return false;
  std::memset(field, 0, size);
  for (size_t n = 0; c != EOF && !IsSpace(c); c = std::fgetc(f))
    if (n < size - 1) field[n++] = static_cast<char>(c);
  return true;
}

// Call sign, port word and delay word; a missing word leaves its field as it
// was and words after the third are ignored. False when the file cannot be
// opened or read, which the caller treats as no file.
bool ReadStationFile() {
  std::FILE* f = OpenRegularFile(ConfigFile);
  if (!f) return false;
  // Into copies first, so that a read that fails part way changes nothing;
  // a missing word keeps its field's value.
  ModemStateRecord& m = TheStation().Record();
  char call[sizeof m.MyCall], port[sizeof m.PttPort], delay[sizeof m.PttDelay];
  std::memcpy(call, m.MyCall, sizeof call);
  std::memcpy(port, m.PttPort, sizeof port);
  std::memcpy(delay, m.PttDelay, sizeof delay);
  if (ReadWord(f, call, sizeof call) && ReadWord(f, port, sizeof port)) ReadWord(f, delay, sizeof delay);
  const bool read = !std::ferror(f);
  std::fclose(f);
  if (!read) return false;
  std::memcpy(m.MyCall, call, sizeof call);
  std::memcpy(m.PttPort, port, sizeof port);
  std::memcpy(m.PttDelay, delay, sizeof delay);
  return true;
}

// The text's bytes, nothing added, written beside and renamed over the file
// (a FIFO or a device in its place is refused, never opened); false when the
// file cannot be created or written.
bool WriteStationFile(const std::string& text) { return ReplaceRegularFile(ConfigFile, text); }

void ComposeCqText() {
  ModemStateRecord& m = TheStation().Record();
  const char* call = m.MyCall;
  std::snprintf(m.CqText, sizeof m.CqText, "%s %s %s %s %s %s", CqLead, call, call, call, call, CqTail);
}

// Start-up puts two spaces between the two calls, OK one.
void ComposeQrzText(bool startUp) {
  ModemStateRecord& m = TheStation().Record();
  const char* call = m.MyCall;
  if (startUp)
    std::snprintf(m.QrzText, sizeof m.QrzText, "%s %s  %s %s", QrzLead, call, call, "KKK");
  else
    std::snprintf(m.QrzText, sizeof m.QrzText, "%s %s %s%s", QrzLead, call, call, " KKK");
}

void ClosePanel() {
  Ui.Panel1->SetEnabled(false);
  Ui.Panel1->SetVisible(false);
}
}  // namespace

bool LoadStationSettings() {
  ModemStateRecord& m = TheStation().Record();
  if (!ReadStationFile()) {
    ShowAlert(AudioAlertTitle, "No Configuration File !\nRun Set Up if you want to Transmit");
    std::memset(m.MyCall, 0, sizeof m.MyCall);
    std::strcpy(m.PttPort, NoPort);
    Ui.RadioGroup1->SetItemIndex(NoPttPortItem);
    return false;
  }
  ComposeQrzText(true);
  ComposeCqText();
  if (std::strcmp(m.PttPort, NoPort) != 0) TheStation().Keying.OpenComPort();  // "Cannot open COM Port" when it cannot be opened
  return true;
}

void SetUp1Click() {
  const ModemStateRecord& m = TheStation().Record();
  Ui.Panel1->SetEnabled(true);
  Ui.Panel1->SetVisible(true);
  Ui.Memo3->Clear();
  Ui.Memo3->Insert(m.MyCall);
  SetActiveControl(*Ui.Memo3);
  // Only an exact match moves a group; anything else keeps its last choice.
  if (const int i = WordIndex(PttPortWords, m.PttPort); i >= 0) Ui.RadioGroup1->SetItemIndex(i);
  if (const int i = WordIndex(DelayWords, m.PttDelay); i >= 0) Ui.RadioGroup2->SetItemIndex(i);
}

void BitBtn1Click() {
  ModemStateRecord& m = TheStation().Record();
  ClosePanel();
  TextBox& box = *Ui.Memo3;
  if (box.Length() == 0) {
    box.Insert("NOCALL");
    box.Insert(" ");
  }
  box.Insert(" ");
  box.Insert(WordAt(PttPortWords, Ui.RadioGroup1->ItemIndex()));
  box.Insert(" ");
  box.Insert(WordAt(DelayWords, Ui.RadioGroup2->ItemIndex()));
  if (!WriteStationFile(box.Text())) {
    // Settings, call texts and port stay as they were.
    ShowAlert(AudioAlertTitle, std::string("Cannot create file ") + ConfigFile);
    return;
  }
  ReadStationFile();
  ComposeQrzText(false);
  ComposeCqText();
  if (std::strcmp(m.PttPort, NoPort) != 0) {
    TheStation().Keying.CloseComPort();  // even the same port: a fresh handle, lines dropped again
    TheStation().Keying.OpenComPort();  // "Cannot open COM Port" when it cannot be opened
  } else {
    // PTT turned off: a port left open would go on keying the radio.
    TheStation().Keying.Release();
    TheStation().Keying.CloseComPort();
  }
  SetActiveControl(*Ui.Memo4);
}

void BitBtn2Click() {
  SetActiveControl(*Ui.Memo4);
  ClosePanel();
}
