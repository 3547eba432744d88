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
    // O_NONBLOCK: without it the open waits for carrier on a port without CLOCAL.
    const int fd = open(DevicePath(n).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    // Only a terminal takes TIOCEXCL, so this also refuses a link to a plain file.
    if (ioctl(fd, TIOCEXCL) != 0) {
      close(fd);
      return false;
    }
    // With HUPCL the last close would drop DTR and RTS; the lines are ours to move.
    termios t;
    if (tcgetattr(fd, &t) == 0) {
      t.c_cflag &= ~HUPCL;
      tcsetattr(fd, TCSANOW, &t);
    }
    fd_ = fd;
    return true;
  }

  void SetLines(bool asserted) override {
    const int both = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &both);
  }

  void Close() override {
    // The exclusive mark belongs to the device, not to our handle: lift it so
    // that it does not outlive the handle while another holder keeps the device open.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};
}  // namespace

SerialLines& SystemSerialLines() {
  static PosixSerialLines lines;
  return lines;
}
