// SPDX-License-Identifier: GPL-3.0-or-later
/* Test-only stand-in for the modem lines of pseudo-terminals, preloaded into
   the POSIX serial-port test and the PTT benchmark: a pty refuses TIOCMGET,
   TIOCMSET, TIOCMBIS and TIOCMBIC with ENOTTY, so here each terminal device
   keeps its lines itself.
   With MODEM_LINES_FILE naming a file, the lines are kept in that file, shared
   by every process that names it: one (a rig daemon) sets them, another (the
   line's watcher) reads them. Read at the first modem-line call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { MaxDevices = 16 };
struct Table {
  int count;
  struct {
    dev_t device;
    int lines; /* TIOCM_ bits, all dropped until set */
  } devices[MaxDevices];
};
static struct Table Private, *Devices;

static struct Table* OpenTable(void) {
  if (Devices) return Devices;
  Devices = &Private;
  const char* path = getenv("MODEM_LINES_FILE");
  const int fd = path ? open(path, O_RDWR | O_CREAT, 0600) : -1;
  if (fd < 0) return Devices;
  if (ftruncate(fd, sizeof(struct Table)) == 0) {
    void* shared = mmap(NULL, sizeof(struct Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (shared != MAP_FAILED) Devices = shared;
  }
  close(fd);
  return Devices;
}

static int* LinesOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) return NULL;
  struct Table* t = OpenTable();
  for (int i = 0; i < t->count; ++i)
    if (t->devices[i].device == st.st_rdev) return &t->devices[i].lines;
  if (t->count == MaxDevices) return NULL;
  t->devices[t->count].device = st.st_rdev;
  return &t->devices[t->count++].lines;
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
