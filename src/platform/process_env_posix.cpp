// SPDX-License-Identifier: GPL-3.0-or-later
// The environment through setenv; the program's file through /proc (Linux).
#include <stdlib.h>

#include <filesystem>

#include "platform/process_env.h"

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}
