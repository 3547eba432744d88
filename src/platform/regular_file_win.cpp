// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no FIFO in the file system, and opening a device name ("CON",
// "NUL") does not wait: the file is opened, then checked.
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "platform/descriptor_io.h"
#include "platform/regular_file.h"

// Opens, replaces and appends to files through the C runtime, reporting failure through errno. The
// openers and AppendRecord check the open descriptor, not the path, so the file tested is the one
// then used. ReplaceRegularFile writes a temporary file completely before moving it over the
// target, while AppendRecord adds to the file in place and undoes a short write.
std::FILE* OpenRegularFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  struct _stat64 st;
  if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(f);
    errno = EINVAL;
    return nullptr;
  }
  return f;
}

// The handle type is tested: a console or a pipe is not FILE_TYPE_DISK and is refused with EINVAL.
std::FILE* AppendRegularFile(const char* path) {
  std::FILE* f = std::fopen(path, "ab");
  if (!f) return nullptr;
  const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
  if (type != FILE_TYPE_DISK) {
    std::fclose(f);
    errno = EINVAL;
    return nullptr;
  }
  return f;
}

std::string MakeDirectories(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return dir + ": " + ec.message();
  if (!std::filesystem::is_directory(dir, ec)) return dir + ": not a directory";
  return "";
}

bool ReplaceRegularFile(const std::string& path, const std::string& text) {
  // A name of its own, so that no file of the operator's is overwritten.
  std::string temp = path + ".XXXXXX";
  // The pattern is filled in place, so temp holds the real name from here on. Being beside the
  // target, it is on the same volume, and the move is a plain rename.
  const int fd = CreateUniqueFile(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text.data(), text.size());
  int err = ok ? 0 : errno;
  // Closed before the move, which an open handle could block. A failed close counts as a failed
  // write, but does not hide an earlier error.
  if (_close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    // MoveFileExA reports through GetLastError and leaves errno alone, so a general reason is set
    // here.
    err = EACCES;
  }
  if (!ok) {
    std::remove(temp.c_str());
    errno = err ? err : EIO;
  }
  return ok;
}

std::tm UtcTime(std::time_t t) {
  std::tm utc{};
  // The Microsoft gmtime_s takes the result first, the reverse of gmtime_r.
  gmtime_s(&utc, &t);
  return utc;
}

bool AppendRecord(const std::string& path, const std::string& header, const std::string& text) {
  // Binary mode keeps "\n" as one byte, so the count _write returns can be compared with the
  // text's size.
  const int fd = _open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    errno = EINVAL;
    return false;
  }
  const std::string whole = st.st_size == 0 ? header + text : text;
  const int n = _write(fd, whole.data(), static_cast<unsigned>(whole.size()));
  int err = n < 0 ? errno : 0;
  if (n >= 0 && static_cast<size_t>(n) != whole.size()) {
    // Cuts the file back to its length before the write: if 30 of 50 bytes reach a 100-byte file,
    // it shrinks from 130 to 100 again.
    _chsize_s(fd, st.st_size);
    err = ENOSPC;
  }
  if (_close(fd) != 0 && err == 0) err = errno;
  errno = err;
  return err == 0;
}
