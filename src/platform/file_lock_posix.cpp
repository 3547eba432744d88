// SPDX-License-Identifier: GPL-3.0-or-later
// The folder lock on POSIX: flock on a file closed on exec (a helper or a
// browser started from here does not hold it).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_lock.h"

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);
}

std::string FolderLock::Take(const std::string& folder, const std::string& holder) {
  if (fd_ >= 0) return "";
  const std::string path = folder + "/" + LockFileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char text[256] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (err != EWOULDBLOCK) return path + ": " + std::strerror(err);
    std::string who(text, n > 0 ? static_cast<size_t>(n) : 0);
    who = who.substr(0, who.find('\n'));
    return who.empty() ? "another program" : who;
  }
  const std::string text = holder + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) {
    // The lock holds all the same; only the holder's name is missing.
  }
  fd_ = fd;
  return "";
}

std::string LockHolder(const std::string& program) {
  return program + " (process " + std::to_string(getpid()) + ")";
}
