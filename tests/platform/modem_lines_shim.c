/* Test-only stand-in for the modem lines of pseudo-terminals, preloaded into
   the POSIX serial-port test: a pty refuses TIOCMGET, TIOCMSET, TIOCMBIS and
   TIOCMBIC with ENOTTY, so here each terminal device keeps its lines itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

enum { MaxDevices = 16 };
static struct {
  dev_t device;
  int lines; /* TIOCM_ bits, all dropped until set */
} Devices[MaxDevices];
static int DeviceCount;

static int* LinesOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) return NULL;
  for (int i = 0; i < DeviceCount; ++i)
    if (Devices[i].device == st.st_rdev) return &Devices[i].lines;
  if (DeviceCount == MaxDevices) return NULL;
  Devices[DeviceCount].device = st.st_rdev;
  return &Devices[DeviceCount++].lines;
}

int ioctl(int fd, unsigned long request, ...) {
  static int (*next)(int, unsigned long, ...);
  if (!next) next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const int result = next(fd, request, arg);
  if (result == 0 || errno != ENOTTY) return result;
  if (request != TIOCMGET && request != TIOCMSET && request != TIOCMBIS && request != TIOCMBIC) return result;
  int* lines = LinesOf(fd);
  if (!lines) {
    errno = ENOTTY;
    return -1;
  }
  int* bits = arg;
  switch (request) {
    case TIOCMGET: *bits = *lines; break;
    case TIOCMSET: *lines = *bits; break;
    case TIOCMBIS: *lines |= *bits; break;
    default: *lines &= ~*bits; break;
  }
  return 0;
}
