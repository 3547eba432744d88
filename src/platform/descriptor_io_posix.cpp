// SPDX-License-Identifier: GPL-3.0-or-later
// File descriptors on POSIX: read and write looped until the whole count is
// moved or an error stops them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/descriptor_io.h"

// Wraps the POSIX calls so that callers see whole transfers and a plain failure value, with the
// reason in errno. ReadUpTo and WriteAll keep their own progress and repeat the call for what is
// left, since a pipe or terminal may move less than was asked.
long long ReadUpTo(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, data + done, size - done);
    // A signal came before any byte moved; `done` is unchanged, so the same request is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and repeating it could loop forever.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long long SeekDescriptor(int fd, long long offset, int whence) { return lseek(fd, static_cast<off_t>(offset), whence); }

long long DescriptorSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int CopyDescriptor(int fd) { return dup(fd); }

// The copy made by dup2 is not closed on exec, so a child started afterwards inherits `to`.
bool PutDescriptor(int from, int to) { return dup2(from, to) >= 0; }

int CloseDescriptor(int fd) { return close(fd); }

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

int OpenNullDevice() { return open("/dev/null", O_WRONLY | O_CLOEXEC); }

bool OpenPipe(int ends[2]) { return pipe2(ends, O_CLOEXEC) == 0; }

int OpenTemporaryFile() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/kemro-XXXXXX";
  const int fd = mkstemp(name.data());
  // Only the name goes; the file's data lives until the last descriptor on it closes.
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

int CreateUniqueFile(char* pattern) {
  const int fd = mkstemp(pattern);
  if (fd < 0) return -1;
  // mkstemp creates the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // file gets 0666 & ~022 = 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

std::FILE* StreamOver(int fd, const char* mode) {
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    // close may change errno, so fdopen's reason is kept across it.
    const int why = errno;
    close(fd);
    errno = why;
  }
  return f;
}

bool RemoveFileNow(const char* path) { return unlink(path) == 0; }

void BinaryStandardStreams() {}  // POSIX streams have no text mode
