// SPDX-License-Identifier: GPL-3.0-or-later
// A lock on a folder, held by one program at a time: a file "kemro.lock" in
// it, locked through the kernel, which lifts the lock when the holder ends
// in whatever way; so no lock is ever stale. The file itself stays.
#pragma once
#include <string>

constexpr char LockFileName[] = "kemro.lock";

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of `folder`, writing `holder` (who we are) into its file.
  // "" when held now; else the reason: the holder's words when another
  // program holds it, or the system's reason naming the file.
  std::string Take(const std::string& folder, const std::string& holder);
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// "kemro-cli listen (process 1234)": a lock holder's words for itself.
std::string LockHolder(const std::string& program);
