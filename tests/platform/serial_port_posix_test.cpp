// The real POSIX port against a pseudo-terminal linked in as COM1. A pty has
// no modem lines, so the test runs itself again in a child process with
// modem_lines_shim preloaded, which keeps DTR and RTS for it.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/serial_port.h"
#include "station_fixture.h"

namespace {
constexpr char ChildMark[] = "KEMRO_UNDER_MODEM_LINES_SHIM";

// Runs the current test again in a child under the shim; its exit status.
int RunUnderShim() {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  const char* asan = getenv("ASAN_OPTIONS");
  // ASan wants its runtime first in the library list; the shim comes first here.
  const std::string asanOptions = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(ChildMark, "1", 1);
    setenv("LD_PRELOAD", KEMRO_MODEM_LINES_SHIM, 1);
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    execl("/proc/self/exe", "kemro_tests", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How many of this process's descriptors are open on path.
int DescriptorsOn(const std::string& path) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = d ? readdir(d) : nullptr) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target) ++n;
  }
  if (d) closedir(d);
  return n;
}

// A pseudo-terminal; the test holds its terminal side open to watch it.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
    watch = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  ~Pty() {
    if (watch >= 0) close(watch);
    if (master >= 0) close(master);
  }
  int Lines() const {
    int bits = -1;
    ioctl(watch, TIOCMGET, &bits);
    return bits;
  }
  bool HangUpOnClose() const {
    termios t{};
    tcgetattr(watch, &t);
    return t.c_cflag & HUPCL;
  }
  bool Exclusive() const {
    int on = -1;
    ioctl(watch, TIOCGEXCL, &on);
    return on == 1;
  }
  int master = -1, watch = -1;
  std::string path;
};

class PosixSerialPort : public EngineTest {
 protected:
  TempWorkDir dir;
};
}  // namespace

TEST_F(PosixSerialPort, OpensExclusivelyAndMovesBothLinesTogether) {
  if (!getenv(ChildMark)) {
    EXPECT_EQ(RunUnderShim(), 0);
    return;
  }
  Pty pty;
  ASSERT_GE(pty.watch, 0);
  ASSERT_EQ(symlink(pty.path.c_str(), "COM1"), 0);
  // As a serial port stands after the kernel's open: both lines raised,
  // hang-up on close. ST (secondary transmit) is a bystander that must not move.
  int raised = TIOCM_DTR | TIOCM_RTS | TIOCM_ST;
  ASSERT_EQ(ioctl(pty.watch, TIOCMSET, &raised), 0);
  termios t{};
  tcgetattr(pty.watch, &t);
  t.c_cflag |= HUPCL;
  tcsetattr(pty.watch, TCSANOW, &t);

  std::strcpy(ModemState.PttPort, "COM1");
  OpenComPort();
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(ModemState.ComOpen);
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  EXPECT_FALSE(pty.HangUpOnClose());
  EXPECT_TRUE(pty.Exclusive());
  EXPECT_EQ(DescriptorsOn(pty.path), 2);

  KeyPtt();
  EXPECT_EQ(pty.Lines(), TIOCM_DTR | TIOCM_RTS | TIOCM_ST);
  ReleasePtt();
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  KeyPtt();
  CloseComPort();  // closing moves no line
  EXPECT_FALSE(ModemState.ComOpen);
  EXPECT_EQ(pty.Lines(), TIOCM_DTR | TIOCM_RTS | TIOCM_ST);
  EXPECT_EQ(DescriptorsOn(pty.path), 1);
  EXPECT_FALSE(pty.Exclusive());
  KeyPtt();  // no port: nothing moves
  ReleasePtt();
  EXPECT_EQ(pty.Lines(), TIOCM_DTR | TIOCM_RTS | TIOCM_ST);

  OpenComPort();  // the same port again, lines dropped again
  EXPECT_TRUE(ModemState.ComOpen);
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  CloseComPort();
}

// Needs no shim: every one of these fails before a line would move.
TEST_F(PosixSerialPort, APortThatCannotBeOpenedLeavesNoPortAndNoDescriptor) {
  struct Case {
    const char* port;
    void (*make)();
  };
  const Case cases[] = {
      {"COM2", [] { ASSERT_EQ(symlink("/nonexistent/ttyUSB9", "COM2"), 0); }},
      // Not a terminal: it has no lines to drive.
      {"COM3",
       [] {
         WriteFile("plain", "");
         ASSERT_EQ(symlink("plain", "COM3"), 0);
       }},
      // No such port name, whatever the working directory holds.
      {"com1", [] { ASSERT_EQ(symlink("plain", "com1"), 0); }},
      {"", [] {}},
      {"COM5", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    c.make();
    std::strcpy(ModemState.PttPort, c.port);
    EXPECT_FALSE(OpenComPort());
    EXPECT_FALSE(ModemState.ComOpen);
    EXPECT_EQ(DescriptorsOn(std::filesystem::weakly_canonical("plain").string()), 0);
  }
}
