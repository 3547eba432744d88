// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two names reach the same file, so that an output never replaces
// the input it is made from.
#pragma once
#include <string>

// Whether `path` names the file that `in` (a path, or "-" for standard
// input) reads. False when either cannot be looked at.
bool SameFile(const std::string& path, const std::string& in);
