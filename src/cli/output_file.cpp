// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary names, renaming, writing through, and the removal of an
// unfinished temporary file when SIGINT, SIGTERM or SIGHUP ends the program.
#include "cli/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace fs = std::filesystem;

namespace {
// The one temporary file in progress, for the signal handler; empty if none.
// Bytes: Linux's longest path.
char PendingTemp[4096];

std::string DirectoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}
}  // namespace

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::WriteError() const { return "cannot write " + name_ + ": " + std::strerror(errno); }

std::string OutputFile::Open(const std::string& path) {
  name_ = path == "-" ? "standard output" : path;
  // What the name reaches: a file (exists), or a symbolic link to nothing.
  std::error_code ec, linkEc;
  const fs::file_status st = path == "-" ? fs::file_status() : fs::status(path, ec);
  const bool exists = path != "-" && !ec;
  const bool dangling = !exists && path != "-" && fs::symlink_status(path, linkEc).type() != fs::file_type::none && !linkEc;
  if (path == "-" || dangling || (exists && st.type() != fs::file_type::regular)) {
    through_ = path == "-" ? CopyDescriptor(StandardOutput) : OpenForWriting(path);
    if (through_ < 0) return WriteError();
    fd_ = OpenTemporaryFile();
    if (fd_ < 0) return "cannot create a temporary file for " + name_ + ": " + std::strerror(errno);
    return "";
  }
  if (exists) {
    const fs::path real = fs::canonical(path, ec);
    if (ec) return "cannot write " + name_ + ": " + ec.message();
    target_ = real.string();
  } else {
    target_ = path;
  }
  const std::string temp = DirectoryOf(target_) + "/.kemro-XXXXXX";
  if (temp.size() >= sizeof PendingTemp) {
    errno = ENAMETOOLONG;
    return WriteError();
  }
  RemoveOnStopSignals(PendingTemp);
  std::memcpy(PendingTemp, temp.c_str(), temp.size() + 1);
  fd_ = CreateUniqueFile(PendingTemp);
  if (fd_ < 0) {
    const std::string why = WriteError();
    PendingTemp[0] = '\0';
    return why;
  }
  temp_ = PendingTemp;
  return "";
}

std::string OutputFile::Commit() {
  if (fd_ < 0) return "cannot write " + name_;
  if (through_ >= 0) {
    std::vector<char> block(1 << 16);
    if (SeekDescriptor(fd_, 0, SEEK_SET) != 0) return WriteError();
    for (;;) {
      const long long n = ReadUpTo(fd_, block.data(), block.size());
      if (n < 0) return "cannot read back what was written for " + name_ + ": " + std::strerror(errno);
      if (n == 0) break;
      if (!WriteAll(through_, block.data(), static_cast<size_t>(n))) return WriteError();
    }
    const int closed = CloseDescriptor(through_);
    through_ = -1;
    if (closed != 0 && errno != EINTR) return WriteError();
    Discard();
    return "";
  }
  if (CloseDescriptor(fd_) != 0) {
    fd_ = -1;
    return WriteError();
  }
  fd_ = -1;
  // Over the old file where there is one (Windows' rename alone refuses to).
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) return "cannot write " + name_ + ": " + ec.message();
  temp_.clear();
  PendingTemp[0] = '\0';
  return "";
}

void OutputFile::Discard() {
  if (fd_ >= 0) CloseDescriptor(fd_);
  if (through_ >= 0) CloseDescriptor(through_);
  fd_ = through_ = -1;
  if (!temp_.empty()) {
    RemoveFileNow(temp_.c_str());
    temp_.clear();
    PendingTemp[0] = '\0';
  }
}
