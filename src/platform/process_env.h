// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own edges: its environment and where its program file lies.
#pragma once
#include <string>

// Sets `name` to `value` in this process's environment, replacing any value;
// a library that reads it later sees it.
void SetEnvironment(const char* name, const char* value);
// The running program's file, links resolved; "" when the system cannot say.
std::string ExecutablePath();
