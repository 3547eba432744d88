// The PTT port on POSIX: a terminal device opened for exclusive use, its DTR
// and RTS driven through the modem-line ioctls.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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
  bool Open(const std::string& port) override {
    const int n = ComPortNumber(port);
    if (n == 0) return false;
    // O_NONBLOCK: without it the open waits for carrier on a port without
    // CLOCAL. O_CLOEXEC: a program started from here (the help page's
    // browser) must not hold the port.
    const int fd = open(DevicePath(n).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Only a terminal takes TIOCEXCL, so this also refuses a link to a plain file.
    if (ioctl(fd, TIOCEXCL) != 0) {
      close(fd);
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

  bool SetLines(bool asserted) override {
    const int both = TIOCM_DTR | TIOCM_RTS;
    return ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &both) == 0;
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

SerialLines& SystemSerialLines() {
  static PosixSerialLines lines;
  return lines;
}
