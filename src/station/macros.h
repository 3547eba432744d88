// SPDX-License-Identifier: GPL-3.0-or-later
// Prepared text for the type-ahead box Memo4 (the CQ and QRZ calls, the two
// exchange macros, the text files) and the upper-casing of typed keys. Every
// insertion goes in at Memo4's caret, replacing its selection.
#pragma once
#include <string>

void Button7Click();   // CQ: inserts CqText
void Button8Click();   // QRZ: inserts QrzText
void Button10Click();  // Macro1: " ", the call in Memo6, " DE ", MyCall
void Button11Click();  // Macro2: Macro1 then " AR PSE KKK"
// A macro's text, its variables filled (station/macro_text.h), at Memo4's
// caret; Memo4 becomes active. `now`: seconds since 1970, UTC. A call that
// goes out with {CALL} starts the contact in hand (station/qso_log.h).
void InsertMacro(const std::string& text, long long now);
// Memo6's call as it goes on the air: upper case, line ends and spaces gone.
std::string OtherCall();
// The text-file buttons, "1.TXT".."3.TXT": the file's first 255 letters,
// digits and spaces. Shows "<name> File Not Available" when it cannot be read.
void InsertTextFile(const std::string& name);
// Memo3KeyPress, Memo4KeyPress, Memo6KeyPress: a..z become A..Z; every other
// key, control keys and bytes above 127 included, passes unchanged.
void UpperCaseKey(char& key);
