// SPDX-License-Identifier: GPL-3.0-or-later
// The folder lock on Windows: the file opened without sharing, which the
// system closes when the holder ends.
#include <windows.h>

#include "platform/file_lock.h"

// Holds the folder for as long as the handle kept in `fd_` stays open; -1 means not held. Take
// opens the file and records the holder, and the destructor lets go.
FolderLock::~FolderLock() {
  if (fd_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_)));
}

std::string FolderLock::Take(const std::string& folder, const std::string& holder) {
  if (fd_ >= 0) return "";
  const std::string path = folder + "\\" + LockFileName;
  // Others may still read the file, but a second Take asks for write access and gets a sharing
  // violation.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? "another program" : path + ": cannot be opened";
  const std::string text = holder + "\n";
  DWORD done = 0;
  // The position is still 0, so this empties the file; otherwise a longer earlier name would leave
  // its tail behind.
  SetEndOfFile(h);
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  fd_ = static_cast<int>(reinterpret_cast<intptr_t>(h));
  return "";
}

std::string LockHolder(const std::string& program) {
  return program + " (process " + std::to_string(GetCurrentProcessId()) + ")";
}
