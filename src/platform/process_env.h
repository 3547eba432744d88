// SPDX-License-Identifier: GPL-3.0-or-later
// The process's environment.
#pragma once

// Sets `name` to `value` in this process's environment, replacing any value;
// a library that reads it later sees it.
void SetEnvironment(const char* name, const char* value);
