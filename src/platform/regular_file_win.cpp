// Windows has no FIFO in the file system, and opening a device name ("CON",
// "NUL") does not wait: the file is opened, then checked.
#include <sys/stat.h>

#include <cerrno>

#include "platform/regular_file.h"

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
