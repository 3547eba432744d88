// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the system tells the operator of a failure: a warning with a
// title and a text. The window shows a message box; the CLI prints to
// standard error; tests record it. Nothing ever blocks a test.
#pragma once
#include <functional>
#include <string>

using AlertFunction = std::function<void(const std::string& title, const std::string& text)>;

// Replaces the alert function; returns the previous one.
AlertFunction SetAlertFunction(AlertFunction fn);
void ShowAlert(const std::string& title, const std::string& text);

// Titles the warnings carry.
extern const char* const AudioAlertTitle;    // audio devices and the configuration file
extern const char* const StationAlertTitle;  // serial port and call sign
extern const char* const FilesAlertTitle;    // text files
