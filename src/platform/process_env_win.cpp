// SPDX-License-Identifier: GPL-3.0-or-later
// The environment through _putenv_s; the program's file from its module.
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <vector>

#include "platform/process_env.h"

void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

std::string ExecutablePath() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) return std::filesystem::path(std::wstring(name.data(), n)).string();
    name.resize(name.size() * 2);  // cut short: a longer path
  }
}
