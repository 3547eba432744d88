// SPDX-License-Identifier: GPL-3.0-or-later
// The environment through setenv.
#include <stdlib.h>

#include "platform/process_env.h"

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }
