// SPDX-License-Identifier: GPL-3.0-or-later
// The environment through _putenv_s.
#include <stdlib.h>

#include "platform/process_env.h"

void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
