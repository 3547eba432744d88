// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT port on POSIX: a terminal device ("COMn" or a path) opened for
// exclusive use, its DTR and RTS driven through the modem-line ioctls.
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace {
// "COMn" as a device: a symbolic link of that name in the working directory
// (so the operator can point COM1 at /dev/ttyUSB0 or /dev/serial/by-id/...),
// else the n-th built-in port, /dev/ttyS0../dev/ttyS3.
std::string DevicePath(int n) {
  const std::string link = "COM" + std::to_string(n);
  struct stat st;
  if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return link;
  return "/dev/ttyS" + std::to_string(n - 1);
}

class PosixSerialLines : public SerialLines {
 public:
  ~PosixSerialLines() override {
    if (fd_ >= 0) Close();
  }
  bool Open(const std::string& port) override {
    const int n = ComPortNumber(port);
    if (n == 0 && port.compare(0, 1, "/") != 0) {
      errno = EINVAL;
      return false;
    }
    // O_NONBLOCK: without it the open waits for carrier on a port without
    // CLOCAL. O_CLOEXEC: a program started from here (the help page's
    // browser) must not hold the port.
    const int fd = open(n ? DevicePath(n).c_str() : port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Only a terminal takes TIOCEXCL, so this also refuses a link to a plain file.
    if (ioctl(fd, TIOCEXCL) != 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    // HUPCL set: should the program die while transmitting, the kernel drops
    // DTR and RTS at the last close, which releases PTT. The settings found
    // are put back at Close.
    saved_ = tcgetattr(fd, &original_) == 0;
    if (saved_) {
      termios t = original_;
      t.c_cflag |= HUPCL;
      tcsetattr(fd, TCSANOW, &t);
    }
    fd_ = fd;
    return true;
  }

  bool SetLines(bool asserted, unsigned mask) override {
    const int bits = (mask & DtrLine ? TIOCM_DTR : 0) | (mask & RtsLine ? TIOCM_RTS : 0);
    return ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0;
  }

  // A USB adapter unplugged while open answers EIO from here on.
  bool Present() override {
    int bits = 0;
    return ioctl(fd_, TIOCMGET, &bits) == 0;
  }

  void Close() override {
    if (saved_) tcsetattr(fd_, TCSANOW, &original_);
    // The exclusive mark belongs to the device, not to our handle: lift it so
    // that it does not outlive the handle while another holder keeps the device open.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  termios original_{};
  bool saved_ = false;
};
}  // namespace

std::unique_ptr<SerialLines> MakeSystemSerialLines() { return std::make_unique<PosixSerialLines>(); }

std::vector<std::string> ListSerialDevices() {
  std::vector<std::string> found;
  // The by-id names first: they stay the same whichever socket an adapter is in.
  for (const char* pattern : {"/dev/serial/by-id/*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"}) {
    glob_t g{};
    if (glob(pattern, 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i) found.emplace_back(g.gl_pathv[i]);
    globfree(&g);
  }
  return found;
}
