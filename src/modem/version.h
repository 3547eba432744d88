// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' version and licence notice, as --version prints it and the
// About box ends with it.
#pragma once
#include <string>

// "PROGRAM VERSION" on the first line, then the copyright and the licence.
inline std::string VersionNotice(const std::string& program) {
  return program + " " KEMRO_VERSION "\n"
         "Copyright (C) 2026 the Kemro developers.\n"
         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
