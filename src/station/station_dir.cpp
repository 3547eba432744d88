// SPDX-License-Identifier: GPL-3.0-or-later
// Finding, making and entering the station directory.
#include "station/station_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/regular_file.h"

namespace {
// Written beside the target and renamed when complete.
std::string CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream data;
  if (!(data << in.rdbuf())) return from + ": cannot be read";
  if (!ReplaceRegularFile(to, data.str())) return to + ": cannot be written";
  return {};
}
}  // namespace

std::string DefaultStationDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/kemro";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/kemro";
  return {};
}

std::string EnterStationDirectory(const std::string& dir, const std::string& helpPage) {
  if (dir.empty()) return "no station directory: HOME is not set";
  if (std::string why = MakeDirectories(dir); !why.empty()) return why;
  const std::string page = dir + "/" + HelpPageName;
  // A missing page is no reason to refuse the station: Help names the path.
  std::error_code ec;
  if (!helpPage.empty() && !std::filesystem::exists(page, ec)) CopyFile(helpPage, page);
  std::filesystem::current_path(dir, ec);
  if (ec) return dir + ": " + ec.message();
  return {};
}
