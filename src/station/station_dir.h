// SPDX-License-Identifier: GPL-3.0-or-later
// The station directory: where settings, text files, the help page and the
// receive log live. The program works in it as its current directory.
#pragma once
#include <string>

constexpr char HelpPageName[] = "kemro26.htm";

// "$XDG_DATA_HOME/kemro", or "$HOME/.local/share/kemro" when XDG_DATA_HOME
// is unset or not absolute; empty when neither gives a place.
std::string DefaultStationDirectory();

// Makes `dir` (and its parents) when missing, copies the help page from
// `helpPage` into it when it has none (an empty `helpPage`, or one that
// cannot be read, copies nothing), and makes it the current directory.
// Returns an empty string, or the reason naming the path.
std::string EnterStationDirectory(const std::string& dir, const std::string& helpPage);
