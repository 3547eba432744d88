// SPDX-License-Identifier: GPL-3.0-or-later
// The real POSIX port against a pseudo-terminal linked in as COM1. A pty has
// no modem lines, so the test runs itself again in a child process with
// modem_lines_shim preloaded, which keeps DTR and RTS for it.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/serial_port.h"
#include "tx/ptt.h"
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

// How many of this process's descriptors on path are closed on exec.
int CloseOnExecOn(const std::string& path) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = d ? readdir(d) : nullptr) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target)
      n += (fcntl(std::atoi(e->d_name), F_GETFD) & FD_CLOEXEC) != 0;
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
  // Settings of someone else's: no hang-up on close, 1200 baud, CLOCAL.
  termios t{};
  tcgetattr(pty.watch, &t);
  t.c_cflag = (t.c_cflag & ~HUPCL) | CLOCAL;
  cfsetspeed(&t, B1200);
  tcsetattr(pty.watch, TCSANOW, &t);

  std::strcpy(station.Record().PttPort, "COM1");
  TheStation().Keying.OpenComPort();
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(station.Record().ComOpen);
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  EXPECT_TRUE(pty.HangUpOnClose());  // dying keyed, the last close drops the lines
  EXPECT_TRUE(pty.Exclusive());
  EXPECT_EQ(DescriptorsOn(pty.path), 2);
  EXPECT_EQ(CloseOnExecOn(pty.path), 1);  // a program started from here does not inherit it

  TheStation().Keying.Key();
  EXPECT_EQ(pty.Lines(), TIOCM_DTR | TIOCM_RTS | TIOCM_ST);
  TheStation().Keying.Release();
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  TheStation().Keying.Key();
  TheStation().Keying.CloseComPort();  // released before it is closed
  EXPECT_FALSE(station.Record().ComOpen);
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  EXPECT_EQ(DescriptorsOn(pty.path), 1);
  EXPECT_FALSE(pty.Exclusive());
  termios after{};
  tcgetattr(pty.watch, &after);
  EXPECT_FALSE(after.c_cflag & HUPCL);  // the settings as they were found
  EXPECT_TRUE(after.c_cflag & CLOCAL);
  EXPECT_EQ(cfgetospeed(&after), speed_t{B1200});
  ASSERT_EQ(ioctl(pty.watch, TIOCMSET, &raised), 0);
  TheStation().Keying.Key();  // no port: nothing moves
  TheStation().Keying.Release();
  EXPECT_EQ(pty.Lines(), TIOCM_DTR | TIOCM_RTS | TIOCM_ST);

  TheStation().Keying.OpenComPort();  // the same port again, lines dropped again
  EXPECT_TRUE(station.Record().ComOpen);
  EXPECT_EQ(pty.Lines(), TIOCM_ST);
  TheStation().Keying.CloseComPort();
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
    alerts.clear();
    c.make();
    std::strcpy(station.Record().PttPort, c.port);
    TheStation().Keying.OpenComPort();
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{{StationAlertTitle, "Cannot open COM Port"}}));
    EXPECT_FALSE(station.Record().ComOpen);
    EXPECT_EQ(DescriptorsOn(std::filesystem::weakly_canonical("plain").string()), 0);
  }
}

// A pseudo-terminal refuses the modem-line ioctls as a port without modem
// lines does (here without the shim): no PTT could ever key through it.
TEST_F(PosixSerialPort, APortThatRefusesTheLineIoctlsIsNotOpened) {
  Pty pty;
  ASSERT_GE(pty.watch, 0);
  ASSERT_EQ(symlink(pty.path.c_str(), "COM1"), 0);
  std::strcpy(station.Record().PttPort, "COM1");
  TheStation().Keying.OpenComPort();
  EXPECT_FALSE(station.Record().ComOpen);
  EXPECT_EQ(DescriptorsOn(pty.path), 1);
  EXPECT_FALSE(pty.Exclusive());
}

// Killed while transmitting, the program gets no say: what releases PTT is
// the kernel's last close of the port with HUPCL set. On a serial port the
// kernel then drops DTR and RTS; a pseudo-terminal has no lines, so what is
// checked here is what leads there: HUPCL is set while keyed, and SIGKILL
// ends with the port's last close (the pty's other side reads end of line,
// EIO, once no one holds the terminal side).
TEST_F(PosixSerialPort, KilledWhileKeyedTheLastCloseHangsUp) {
  if (!getenv(ChildMark)) {
    EXPECT_EQ(RunUnderShim(), 0);
    return;
  }
  Pty pty;
  ASSERT_GE(pty.watch, 0);
  close(pty.watch);  // the keyed program's descriptor is the only one
  pty.watch = -1;
  ASSERT_EQ(symlink(pty.path.c_str(), "COM1"), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    std::strcpy(station.Record().PttPort, "COM1");
    TheStation().Keying.OpenComPort();
    TheStation().Keying.Key();
    const char keyed = station.Record().ComOpen && alerts.empty() ? 'k' : 'x';
    if (write(ready[1], &keyed, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char keyed = 0;
  ASSERT_EQ(read(ready[0], &keyed, 1), 1);
  EXPECT_EQ(keyed, 'k');
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);  // the master sees the terminal's settings
  EXPECT_TRUE(t.c_cflag & HUPCL);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  char c;
  EXPECT_EQ(read(pty.master, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  close(ready[0]);
  close(ready[1]);
}

// A device by its path, each line choice: opening drops the keying lines,
// keying raises only them, and a close while keyed releases first. The other
// line is left as the system had it (an interface may take power from it).
TEST_F(PosixSerialPort, ADeviceByPathKeysEachLineChoice) {
  if (!getenv(ChildMark)) {
    EXPECT_EQ(RunUnderShim(), 0);
    return;
  }
  struct Case {
    const char* word;
    int keying;
  };
  const Case cases[] = {{"dtr", TIOCM_DTR}, {"rts", TIOCM_RTS}, {"both", TIOCM_DTR | TIOCM_RTS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Pty pty;
    ASSERT_GE(pty.watch, 0);
    const int raised = TIOCM_DTR | TIOCM_RTS | TIOCM_ST;
    ASSERT_EQ(ioctl(pty.watch, TIOCMSET, &raised), 0);
    TheStation().Keying.SetMethod(*ParsePttMethod("serial:" + pty.path + ":" + c.word));
    TheStation().Keying.Open();
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(pty.Exclusive());
    EXPECT_EQ(pty.Lines(), raised & ~c.keying);
    TheStation().Keying.Key();
    EXPECT_EQ(pty.Lines(), raised);
    TheStation().Keying.Release();
    EXPECT_EQ(pty.Lines(), raised & ~c.keying);
    TheStation().Keying.Key();
    TheStation().Keying.Close();
    EXPECT_EQ(pty.Lines(), raised & ~c.keying);
    EXPECT_EQ(DescriptorsOn(pty.path), 1);
  }
}

// A path that is no terminal, or does not exist: the warning names the
// device and the system's reason, and no descriptor is left.
TEST_F(PosixSerialPort, ADeviceByPathThatCannotBeOpenedIsNamed) {
  WriteFile("plain", "");
  const std::string plain = std::filesystem::absolute("plain").string();
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {{"/nonexistent/ttyUSB9", std::strerror(ENOENT)}, {plain, std::strerror(ENOTTY)}};
  for (const Case& c : cases) {
    alerts.clear();
    TheStation().Keying.SetMethod(*ParsePttMethod("serial:" + c.path + ":rts"));
    TheStation().Keying.Open();
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {StationAlertTitle, "PTT serial " + c.path + " rts: " + c.reason}}));
    EXPECT_FALSE(TheStation().Keying.LineOpen());
    EXPECT_EQ(DescriptorsOn(plain), 0);
  }
}
