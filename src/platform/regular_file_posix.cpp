// SPDX-License-Identifier: GPL-3.0-or-later
// Opened without blocking (a FIFO with no writer would wait for one), then
// checked, then switched back to ordinary blocking reads.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/descriptor_io.h"

std::FILE* OpenRegularFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

std::FILE* AppendRegularFile(const char* path) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENXIO) errno = EINVAL;  // a FIFO nobody reads
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "a");
  if (!f) close(fd);
  return f;
}

std::string MakeDirectories(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return part + ": " + std::strerror(errno);
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + ": not a directory";
  return "";
}

bool ReplaceRegularFile(const std::string& path, const std::string& text) {
  char resolved[PATH_MAX];
  // A link's target, or the path itself when there is nothing there yet.
  const std::string target = realpath(path.c_str(), resolved) ? resolved : path;
  std::string temp = target + ".XXXXXX";
  const int fd = CreateUniqueFile(temp.data());
  if (fd < 0) return false;
  // The mode of the file it replaces, or (as made) the one a plain create gives.
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {  // a FIFO or a device is never replaced
      close(fd);
      unlink(temp.c_str());
      errno = EINVAL;
      return false;
    }
    fchmod(fd, old.st_mode & 07777);
  }
  bool ok = WriteAll(fd, text.data(), text.size());
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = err ? err : EIO;
  }
  return ok;
}

std::tm UtcTime(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  return utc;
}

bool AppendRecord(const std::string& path, const std::string& header, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return false;
  }
  const std::string whole = st.st_size == 0 ? header + text : text;
  ssize_t n;
  do n = write(fd, whole.data(), whole.size());
  while (n < 0 && errno == EINTR);
  int err = n < 0 ? errno : 0;
  if (n >= 0 && static_cast<size_t>(n) != whole.size()) {
    // The part that went in is taken back off; the reason is the short write's.
    err = ftruncate(fd, st.st_size) == 0 ? ENOSPC : errno;
  }
  if (close(fd) != 0 && err == 0) err = errno;
  errno = err;
  return err == 0;
}
