// Finding, making and entering the station directory.
#include "station/station_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// mkdir -p; an existing directory is fine, anything else in the way is not.
std::string MakeDirectories(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return Reason(part, errno);
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Reason(dir, errno);
  if (!S_ISDIR(st.st_mode)) return dir + ": not a directory";
  return {};
}

// Written beside the target and renamed when complete.
std::string CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream data;
  if (!(data << in.rdbuf())) return from + ": cannot be read";
  const std::string temp = to + ".new";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  const std::string text = data.str();
  if (!(out << text) || !out.flush()) {
    std::remove(temp.c_str());
    return to + ": cannot be written";
  }
  out.close();
  if (std::rename(temp.c_str(), to.c_str()) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    return Reason(to, err);
  }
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
  if (!helpPage.empty() && ::access(page.c_str(), F_OK) != 0 && ::access(helpPage.c_str(), R_OK) == 0)
    CopyFile(helpPage, page);
  if (::chdir(dir.c_str()) != 0) return Reason(dir, errno);
  return {};
}
