// SPDX-License-Identifier: GPL-3.0-or-later
// The CQ, QRZ, macro and text-file buttons. The other station's call goes
// from Memo6 into Memo4 directly: the desktop clipboard stays the operator's.
#include "station/macros.h"

#include <cstdio>

#include "station/dial.h"
#include "station/macro_text.h"
#include "station/qso_log.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "platform/regular_file.h"
#include "ui/alert.h"
#include "ui/form.h"

namespace {
void InsertText(const char* text) {
  Ui.Memo4->Insert(text);
  SetActiveControl(*Ui.Memo4);
}

void InsertExchange(bool closing) {
  if (Ui.Memo6->Length() == 0) return;  // not even the focus moves
  TextBox& out = *Ui.Memo4;
  out.Insert(" ");
  Ui.Memo6->SelectAll();  // Memo6 ends selected, as when it was copied
  out.Insert(OperatorText(Ui.Memo6->SelText()));
  out.Insert(" DE ");
  out.Insert(TheStation().Record().MyCall);
  if (closing) out.Insert(" AR PSE KKK");
  SetActiveControl(out);
}

// Exactly A..Z, a..z, 0..9 and the space, whatever the system's language.
bool Kept(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '; }

constexpr size_t TextFileMax = 255;  // kept characters
constexpr int EndOfText = 26;        // Ctrl-Z ends a text file

// The file's kept characters, upper-cased, each line end (LF, CR or CRLF) as
// one space, the rest of the file unread once there are 255. Binary, with
// Ctrl-Z and the line ends handled here, so that every system reads alike.
// False when the file cannot be opened or read.
bool ReadTextFile(const std::string& name, std::string& text) {
  std::FILE* f = OpenRegularFile(name.c_str());
  if (!f) return false;
  bool afterCr = false;
  for (int c; text.size() < TextFileMax && (c = std::fgetc(f)) != EOF && c != EndOfText;) {
    const bool lf = c == '\n';
    if (lf && afterCr) {
      afterCr = false;  // the LF of a CRLF
      continue;
    }
    afterCr = c == '\r';
    if (afterCr || lf) c = ' ';
    if (!Kept(c)) continue;
    char kept = static_cast<char>(c);
    UpperCaseKey(kept);
    text += kept;
  }
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read;
}
}  // namespace

void Button7Click() { InsertText(TheStation().Record().CqText); }
void Button8Click() { InsertText(TheStation().Record().QrzText); }
void Button10Click() { InsertExchange(false); }
void Button11Click() { InsertExchange(true); }

std::string OtherCall() {
  std::string call;
  for (char c : OperatorText(Ui.Memo6->Text()))
    if (c != ' ') call += c;
  return call;
}

void InsertMacro(const std::string& text, long long now) {
  MacroFields f;
  f.MyCall = TheStation().Record().MyCall;
  f.Call = OtherCall();
  f.Name = CurrentQso.Name;
  f.Rst = CurrentQso.RstSent;
  SetMacroTime(f, now);
  f.DialHz = DialFrequencyHz.load();
  if (text.find("{CALL}") != std::string::npos) NoteQsoCall(f.Call, now);
  InsertText(ExpandMacro(text, f).c_str());
}

void InsertTextFile(const std::string& name) {
  std::string text;
  if (!ReadTextFile(name, text)) {
    ShowAlert(FilesAlertTitle, name + " File Not Available");
    return;
  }
  InsertText(text.c_str());
}

void UpperCaseKey(char& key) {
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
}
