// SPDX-License-Identifier: GPL-3.0-or-later
// File descriptors on Windows: the C runtime's, always in binary mode; a
// single read or write moves at most INT_MAX bytes.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/descriptor_io.h"

namespace {
// Gives the Windows C runtime the same contract as the POSIX calls: whole transfers, -1 or false
// on failure, the reason in errno. Chunk limits each request because _read and _write report their
// count as an int, and the two loops go on until the full size is moved.
unsigned Chunk(std::size_t size) { return static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)); }
}  // namespace

long long ReadUpTo(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // For 3 GiB the first request is 2147483647 bytes; if all arrive, 1073741825 remain for the
    // next.
    const int n = _read(fd, data + done, Chunk(size - done));
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const int n = _write(fd, data, Chunk(size));
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long long SeekDescriptor(int fd, long long offset, int whence) { return _lseeki64(fd, offset, whence); }

long long DescriptorSize(int fd) { return _filelengthi64(fd); }

int CopyDescriptor(int fd) { return _dup(fd); }

// _dup2 returns 0 on success, not the new descriptor as POSIX dup2 does.
bool PutDescriptor(int from, int to) { return _dup2(from, to) == 0; }

int CloseDescriptor(int fd) { return _close(fd); }

int OpenForReading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

int OpenForWriting(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int OpenNullDevice() { return _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

bool OpenPipe(int ends[2]) { return _pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) == 0; }

int OpenTemporaryFile() {
  char folder[MAX_PATH + 1], name[MAX_PATH + 1];
  // The 0 makes the system choose a free name and create the file, so the _open below needs no
  // _O_CREAT.
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "kem", 0, name) == 0) {
    // Win32 calls report through GetLastError and leave errno alone, so a reason is set here.
    errno = EACCES;
    return -1;
  }
  // _O_TEMPORARY: the system removes the file when its last descriptor closes.
  const int fd = _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT);
  if (fd < 0) DeleteFileA(name);  // GetTempFileName made it
  return fd;
}

int CreateUniqueFile(char* pattern) {
  const std::size_t size = std::strlen(pattern) + 1;
  if (_mktemp_s(pattern, size) != 0) return -1;
  // _mktemp_s only picks a name. _O_EXCL makes the open fail if someone creates that file in
  // between, instead of opening theirs.
  return _open(pattern, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

std::FILE* StreamOver(int fd, const char* mode) {
  std::FILE* f = _fdopen(fd, mode);
  if (!f) {
    // _close may change errno, so the reason is kept across it.
    const int why = errno;
    _close(fd);
    errno = why;
  }
  return f;
}

bool RemoveFileNow(const char* path) { return _unlink(path) == 0; }

void BinaryStandardStreams() {
  // The mode belongs to the descriptor; switch it before any data passes, since bytes already
  // translated stay so.
  for (int fd : {StandardInput, StandardOutput, StandardError}) _setmode(fd, _O_BINARY);
}
