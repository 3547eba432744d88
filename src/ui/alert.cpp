// SPDX-License-Identifier: GPL-3.0-or-later
// The replaceable alert function. Without one, warnings go to standard error.
#include "ui/alert.h"

#include <cstdio>
#include <utility>

const char* const AudioAlertTitle = "QQ0QQ Kemro2000 Program";
const char* const StationAlertTitle = "QQ0QQ Gravmoor Program";
const char* const FilesAlertTitle = "QQ0QQ Kemro Program V2.5";

namespace {
AlertFunction& Current() {
  static AlertFunction fn;
  return fn;
}
}  // namespace

AlertFunction SetAlertFunction(AlertFunction fn) { return std::exchange(Current(), std::move(fn)); }

void ShowAlert(const std::string& title, const std::string& text) {
  if (Current()) {
    Current()(title, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
}
