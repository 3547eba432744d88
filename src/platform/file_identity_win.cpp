// SPDX-License-Identifier: GPL-3.0-or-later
// The same volume and file index.
#include <windows.h>

#include "platform/file_identity.h"

namespace {
// Opens each path just long enough to read its identity and compares the results; standard input
// is examined through the handle the process already has, which stays open.
bool Identify(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
}

bool IdentifyPath(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 asks for metadata only, and full sharing avoids disturbing other users of the file.
  // The backup flag lets a folder be opened too.
  const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool ok = Identify(h, info);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return ok;
}
}  // namespace

bool SameFile(const std::string& path, const std::string& in) {
  BY_HANDLE_FILE_INFORMATION out, source;
  if (!IdentifyPath(path, out)) return false;
  if (!(in == "-" ? Identify(GetStdHandle(STD_INPUT_HANDLE), source) : IdentifyPath(in, source))) return false;
  // A file index is unique only within its volume, so the volume must match as well.
  return out.dwVolumeSerialNumber == source.dwVolumeSerialNumber && out.nFileIndexHigh == source.nFileIndexHigh &&
         out.nFileIndexLow == source.nFileIndexLow;
}
