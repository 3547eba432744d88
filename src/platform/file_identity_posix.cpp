// SPDX-License-Identifier: GPL-3.0-or-later
// The same device and inode.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_identity.h"

// Symbolic links are followed and hard links share an inode, so different names for one file
// match; "-" is examined through its open descriptor.
bool SameFile(const std::string& path, const std::string& in) {
  struct stat out, source;
  if (stat(path.c_str(), &out) != 0) return false;
  if ((in == "-" ? fstat(STDIN_FILENO, &source) : stat(in.c_str(), &source)) != 0) return false;
  return out.st_dev == source.st_dev && out.st_ino == source.st_ino;
}
