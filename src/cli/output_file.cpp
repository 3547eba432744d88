// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary names, renaming, writing through, and the removal of an
// unfinished temporary file when SIGINT, SIGTERM or SIGHUP ends the program.
#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/descriptor_io.h"

namespace {
// The one temporary file in progress, for the signal handler; empty if none.
char PendingTemp[PATH_MAX];

void RemovePendingAndDie(int signal) {
  if (PendingTemp[0] != '\0') unlink(PendingTemp);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigaction(signal, &sa, nullptr);
  raise(signal);
}

void RemovePendingOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = RemovePendingAndDie;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(s, &sa, nullptr);  // nohup's choice stands
  }
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file in the temporary directory; -1 on failure.
int Spool() {
  const char* base = getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/kemro-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd >= 0) unlink(name.c_str());
  return fd;
}
}  // namespace

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::WriteError() const { return "cannot write " + name_ + ": " + std::strerror(errno); }

std::string OutputFile::Open(const std::string& path) {
  name_ = path == "-" ? "standard output" : path;
  struct stat st;
  const bool exists = path != "-" && stat(path.c_str(), &st) == 0;
  struct stat link;
  const bool dangling = !exists && path != "-" && lstat(path.c_str(), &link) == 0;
  if (path == "-" || dangling || (exists && !S_ISREG(st.st_mode))) {
    through_ = path == "-" ? dup(STDOUT_FILENO) : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (through_ < 0) return WriteError();
    fd_ = Spool();
    if (fd_ < 0) return "cannot create a temporary file for " + name_ + ": " + std::strerror(errno);
    return "";
  }
  if (exists) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return WriteError();
    target_ = real;
  } else {
    target_ = path;
  }
  const std::string temp = DirectoryOf(target_) + "/.kemro-XXXXXX";
  if (temp.size() >= sizeof PendingTemp) {
    errno = ENAMETOOLONG;
    return WriteError();
  }
  RemovePendingOnSignals();
  std::memcpy(PendingTemp, temp.c_str(), temp.size() + 1);
  fd_ = mkstemp(PendingTemp);  // the name is complete before the file exists
  if (fd_ < 0) {
    const std::string why = WriteError();
    PendingTemp[0] = '\0';
    return why;
  }
  temp_ = PendingTemp;
  // mkstemp creates the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return "";
}

std::string OutputFile::Commit() {
  if (fd_ < 0) return "cannot write " + name_;
  if (through_ >= 0) {
    std::vector<char> block(1 << 16);
    if (lseek(fd_, 0, SEEK_SET) != 0) return WriteError();
    for (;;) {
      const ssize_t n = ReadUpTo(fd_, block.data(), block.size());
      if (n < 0) return "cannot read back what was written for " + name_ + ": " + std::strerror(errno);
      if (n == 0) break;
      if (!WriteAll(through_, block.data(), static_cast<size_t>(n))) return WriteError();
    }
    const int closed = close(through_);
    through_ = -1;
    if (closed != 0 && errno != EINTR) return WriteError();
    Discard();
    return "";
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    return WriteError();
  }
  fd_ = -1;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return WriteError();
  temp_.clear();
  PendingTemp[0] = '\0';
  return "";
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  if (through_ >= 0) close(through_);
  fd_ = through_ = -1;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
    PendingTemp[0] = '\0';
  }
}
