// SPDX-License-Identifier: GPL-3.0-or-later
// Prepared text as it goes on the air: the text files, the other station's
// call in the macros and text pasted into the type-ahead or the call box.
#pragma once
#include <string>

// a..z become A..Z and each line end (LF, CR or CRLF) one space; every other
// byte passes unchanged.
std::string OperatorText(const std::string& text);
