// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli send and listen on paced devices: what send plays into the JACK
// loop, a listen running beside it decodes.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_loop.h"
#include "cli/run_cli.h"
#include "platform/rig_proxy.h"
#include "platform/rigctld.h"

namespace {
using std::chrono::milliseconds;

// kemro-cli running in the background, its output going to files.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::string& dir) : out_(dir + "/bg.out"), err_(dir + "/bg.err") {
    std::vector<std::string> words{KEMRO_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(open("/dev/null", O_RDONLY), 0);
      dup2(open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0) Stop(SIGKILL, milliseconds(5000));
  }
  bool Running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
  // Sends `signal` and waits up to `limit` for the exit; its status, or -1.
  int Stop(int signal, milliseconds limit) {
    kill(pid_, signal);
    return Wait(limit);
  }
  // Waits up to `limit` for the exit, then kills; its status, or -1.
  int Wait(milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid_, &status_, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string Out() const { return ReadWhole(out_); }
  std::string Err() const { return ReadWhole(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
};

// A JACK loop of the test's own, to be killed by its server's PID and
// started again; the shared loops stay up for the other tests. A server of
// the same name starts only once the old one is reaped, not while it is a
// zombie: this process adopts the loop's processes (they outlive the script
// that starts them) and reaps them itself.
class SpareServer {
 public:
  SpareServer() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    started = Start();
  }
  ~SpareServer() {
    const std::vector<pid_t> pids = Pids();
    std::system((Script() + " stop " + KEMRO_JACK_DIR + " " + KEMRO_JACK_SPARE).c_str());
    for (pid_t p : pids) Reap(p);
  }
  bool started;  // by the constructor; the script says why not
  bool Start() { return std::system((Script() + " start " + KEMRO_JACK_DIR + " " + KEMRO_JACK_SPARE + " 8000").c_str()) == 0; }
  // The server goes as a crashed one does: at once, its clients left behind.
  void Kill() {
    const std::vector<pid_t> pids = Pids();
    ASSERT_FALSE(pids.empty());
    kill(pids[0], SIGKILL);
    Reap(pids[0]);
  }

 private:
  static std::string Script() { return ShellQuote(KEMRO_JACK_SCRIPT); }
  // The server first, then its loop client.
  static std::vector<pid_t> Pids() {
    std::istringstream in(ReadWhole(std::string(KEMRO_JACK_DIR) + "/" + KEMRO_JACK_SPARE + ".pids"));
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;) pids.push_back(p);
    return pids;
  }
  static void Reap(pid_t pid) {
    for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) {
      waitpid(pid, nullptr, WNOHANG);
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
};

class Live : public ::testing::Test {
 protected:
  ~Live() override { std::system(("rm -rf " + ShellQuote(dir)).c_str()); }
  std::string dir = MakeTempDir();
};

struct LoopCase {
  const char* Speed;
  const char* Server;
};

// Every speed through the loop, and speed 4 through a device that runs at
// 48000 samples/s and is converted both ways. Where the signal starts out of
// silence and where it stops, the receiver sees part symbols and may print a
// stray character or two; everything between is the text, exactly.
TEST_F(Live, ListenDecodesWhatSendPlays) {
  const std::string text = "QQ0QQ DE TEST 73 ?";
  for (const LoopCase& c : {LoopCase{"1", JackServer8k}, LoopCase{"2", JackServer8k}, LoopCase{"4", JackServer8k},
                            LoopCase{"4", JackServer48k}}) {
    SCOPED_TRACE(std::string("speed ") + c.Speed + " on " + c.Server);
    UseJackServer(c.Server);
    Background listen({"listen", "--speed", c.Speed}, dir);
    std::this_thread::sleep_for(milliseconds(1500));  // capture running
    const CliResult send = RunCli({"send", "--speed", c.Speed, "--text", text}, dir);
    EXPECT_EQ(send.Status, 0) << send.Err;
    EXPECT_EQ(send.Err, "");
    std::this_thread::sleep_for(milliseconds(500));  // the device's own latency
    EXPECT_EQ(listen.Stop(SIGINT, milliseconds(3000)), 0);
    const std::string heard = listen.Out();
    const size_t at = heard.find(text);
    ASSERT_NE(at, std::string::npos) << heard;
    EXPECT_LE(at, 2u) << heard;
    EXPECT_LE(heard.size() - at - text.size(), 3u) << heard;  // two stray ones, and the closing newline
    EXPECT_EQ(listen.Err(), "");
  }
}

// listen --log writes the window's daily file; with the squelch on, the
// loop's digital silence around the transmission prints nothing, so the
// log's one line holds what standard output shows.
TEST_F(Live, ListenWritesTheReceiveLog) {
  const std::string text = "QQ0QQ DE TEST 73 ?";
  UseJackServer(JackServer8k);
  Background listen({"listen", "--speed", "4", "--squelch", "on", "--log", dir + "/log"}, dir);
  std::this_thread::sleep_for(milliseconds(1500));
  const CliResult send = RunCli({"send", "--speed", "4", "--text", text}, dir);
  EXPECT_EQ(send.Status, 0) << send.Err;
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(listen.Stop(SIGTERM, milliseconds(3000)), 0);
  const std::string heard = listen.Out();
  ASSERT_NE(heard.find(text), std::string::npos) << heard;
  char name[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(name, sizeof name, "/log/%Y-%m-%d.log", std::gmtime(&now));
  const std::string log = ReadWhole(dir + name);
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  const std::size_t at = log.find(" 1000 Hz RX: ");
  ASSERT_EQ(at, 20u) << log;  // after the stamp, YYYY-MM-DDTHH:MM:SSZ
  EXPECT_EQ(log.substr(at + 13), heard) << log;
}

// listen --receiver deep on the same loop prints the deep receiver's text:
// exactly the text, its squelch keeping the silence before and after out;
// the receive log holds the same text, not the described receiver's.
TEST_F(Live, ListenWithTheDeepReceiver) {
  const std::string text = "QQ0QQ DE TEST 73 ?";
  UseJackServer(JackServer8k);
  Background listen({"listen", "--speed", "4", "--receiver", "deep", "--log", dir + "/log"}, dir);
  std::this_thread::sleep_for(milliseconds(1500));  // capture running
  const CliResult send = RunCli({"send", "--speed", "4", "--text", text}, dir);
  EXPECT_EQ(send.Status, 0) << send.Err;
  std::this_thread::sleep_for(milliseconds(1000));  // the device's latency and the receiver's two symbols
  EXPECT_EQ(listen.Stop(SIGINT, milliseconds(3000)), 0);
  EXPECT_EQ(listen.Out(), text + "\n");
  EXPECT_EQ(listen.Err(), "");
  char name[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(name, sizeof name, "/log/%Y-%m-%d.log", std::gmtime(&now));
  const std::string log = ReadWhole(dir + name);
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(log.substr(log.find(" RX: ") + 5), text + "\n") << log;
}

// Interrupted in the middle of a transmission, send resets playback, closes
// the device and ends at once with 128 + SIGINT.
TEST_F(Live, InterruptedSendStopsAtOnce) {
  UseJackServer(JackServer8k);
  Background send({"send", "--speed", "1", "--text", "A LONG MESSAGE THAT TAKES HALF A MINUTE"}, dir);
  std::this_thread::sleep_for(milliseconds(2000));
  ASSERT_TRUE(send.Running()) << send.Err();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(send.Stop(SIGINT, milliseconds(3000)), 128 + SIGINT);
  EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(500));
}

// With no sound card, listen warns and keeps running with the receiver idle
// until interrupted; send warns and ends, as nothing can be played.
TEST_F(Live, NoServerGivesTheTwoMessagesAndCarriesOn) {
  UseJackServer(NoJackServer);
  Background listen({"listen"}, dir);
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_TRUE(listen.Running());
  EXPECT_EQ(listen.Err(), "Cannot Open Audio Input Device\n");
  EXPECT_EQ(listen.Stop(SIGTERM, milliseconds(2000)), 0);
  EXPECT_EQ(listen.Out(), "\n");

  const CliResult send = RunCli({"send", "--text", "A"}, dir);
  EXPECT_EQ(send.Status, 1);
  EXPECT_EQ(send.Err, "Cannot Open Audio Output Device\n");
}
// The server killed in the middle of a transmission: send notices within a
// second (a deadline on the device's callbacks), says so naming the device,
// and exits with 1 instead of waiting for ever.
TEST_F(Live, SendEndsWhenTheServerDies) {
  SpareServer server;
  ASSERT_TRUE(server.started);
  UseJackServer(KEMRO_JACK_SPARE);
  Background send({"send", "--speed", "1", "--text", "A LONG MESSAGE THAT TAKES HALF A MINUTE"}, dir);
  std::this_thread::sleep_for(milliseconds(2000));
  ASSERT_TRUE(send.Running()) << send.Err();
  server.Kill();
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_EQ(send.Wait(milliseconds(5000)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, milliseconds(2500));
  EXPECT_EQ(send.Err(), "Audio output device \"default\" stopped; the transmission has ended\n");
}

// The server killed while listening and started again: listen says so once,
// decodes again by itself once the server is back, and still ends cleanly
// (exit 0, not PortAudio's assertion) when interrupted.
TEST_F(Live, ListenResumesWhenTheServerComesBack) {
  SpareServer server;
  ASSERT_TRUE(server.started);
  UseJackServer(KEMRO_JACK_SPARE);
  Background listen({"listen", "--speed", "4"}, dir);
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(RunCli({"send", "--speed", "4", "--text", "FIRST"}, dir).Status, 0);
  std::this_thread::sleep_for(milliseconds(500));
  server.Kill();
  std::this_thread::sleep_for(milliseconds(2000));
  const std::string lost = "Audio input device \"default\" stopped; receiving resumes when it is back\n";
  EXPECT_EQ(listen.Err(), lost);
  ASSERT_TRUE(server.Start());
  // Retries 1, 3, 7 and 15 s after the loss: the one at 7 s finds it back
  // on a quiet machine, the one at 15 s where the server came up slowly (a
  // loaded CI run once missed the 7 s one); SECOND is sent after both.
  std::this_thread::sleep_for(milliseconds(14000));
  EXPECT_EQ(RunCli({"send", "--speed", "4", "--text", "SECOND"}, dir).Status, 0);
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(listen.Stop(SIGINT, milliseconds(3000)), 0);
  const std::string heard = listen.Out();
  EXPECT_NE(heard.find("FIRST"), std::string::npos) << heard;
  EXPECT_NE(heard.find("SECOND"), std::string::npos) << heard;
  EXPECT_EQ(listen.Err(), lost);
}
}  // namespace

namespace {
// The lines of `devices` that list `way` ("input" or "output") with `name`.
bool Lists(const std::string& out, const std::string& way, const std::string& name) {
  return out.find(way + "\t" + name + "\t") != std::string::npos;
}
}  // namespace

// Named devices from the command line: devices lists them, send plays into
// the one named, a listen on it decodes and a listen on the other hears
// nothing; an absent name is said with the warning and nothing else is used.
TEST_F(Live, NamedDevicesAreListedAndUsed) {
  UseJackServer(JackServer8k);
  const CliResult devices = RunCli({"devices"}, dir);
  EXPECT_EQ(devices.Status, 0);
  for (const char* way : {"input", "output"})
    for (const char* name : {"default", RadioA, RadioB}) EXPECT_TRUE(Lists(devices.Out, way, name)) << way << " " << name;

  const std::string text = "CQ DE QQ0QQ";
  for (const char* sub : {"/a", "/b"}) mkdir((dir + sub).c_str(), 0755);
  Background onA({"listen", "--speed", "4", "--input", RadioA}, dir + "/a");
  Background onB({"listen", "--speed", "4", "--input", RadioB}, dir + "/b");
  std::this_thread::sleep_for(milliseconds(1500));
  const CliResult send = RunCli({"send", "--speed", "4", "--output", RadioB, "--text", text}, dir);
  EXPECT_EQ(send.Status, 0) << send.Err;
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(onA.Stop(SIGINT, milliseconds(3000)), 0);
  EXPECT_EQ(onB.Stop(SIGINT, milliseconds(3000)), 0);
  EXPECT_NE(onB.Out().find(text), std::string::npos) << onB.Out();
  EXPECT_EQ(onA.Out(), "\n");

  Background absent({"listen", "--input", "kemro_radio_c"}, dir);
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_TRUE(absent.Running());
  EXPECT_EQ(absent.Stop(SIGTERM, milliseconds(2000)), 0);
  EXPECT_EQ(absent.Err(), "Cannot Open Audio Input Device\nkemro_radio_c\n");
  const CliResult none = RunCli({"send", "--output", "kemro_radio_c", "--text", "A"}, dir);
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Err, "Cannot Open Audio Output Device\nkemro_radio_c\n");
}

// send --ptt through a real rigctld: keyed while playing, released at the
// end and when interrupted; a PTT that cannot be opened refuses to send.
TEST_F(Live, SendKeysTheNetworkRigAndAlwaysReleasesIt) {
  UseJackServer(JackServer8k);
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  Background send({"send", "--speed", "1", "--ptt", rig.Method(), "--text", "A LONG MESSAGE"}, dir);
  EXPECT_TRUE(rig.PttBecomes(1)) << send.Err();
  EXPECT_EQ(send.Stop(SIGINT, milliseconds(3000)), 128 + SIGINT);
  EXPECT_EQ(rig.Ptt(), 0);
  EXPECT_EQ(send.Err(), "");

  const CliResult done = RunCli({"send", "--speed", "4", "--ptt", rig.Method(), "--text", "E"}, dir);
  EXPECT_EQ(done.Status, 0) << done.Err;
  EXPECT_EQ(rig.Ptt(), 0);

  const CliResult refused = RunCli({"send", "--ptt", "serial:/nonexistent/ttyUSB9:rts", "--text", "E"}, dir);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "PTT serial /nonexistent/ttyUSB9 rts: No such file or directory\n");
  const CliResult bad = RunCli({"send", "--ptt", "com1", "--text", "E"}, dir);
  EXPECT_EQ(bad.Status, 2);
  EXPECT_NE(bad.Err.find("--ptt takes"), std::string::npos) << bad.Err;
}

// The daemon killed in the middle of a transmission: send says so, naming
// the method, tries the release for its 5 s, says the transmitter may still
// be keyed, and ends with status 1.
TEST_F(Live, SendEndsWhenTheRigDaemonDies) {
  UseJackServer(JackServer8k);
  Rigctld rig;
  Background send({"send", "--speed", "1", "--ptt", rig.Method(), "--text", "A LONG MESSAGE THAT TAKES A WHILE"}, dir);
  ASSERT_TRUE(rig.PttBecomes(1)) << send.Err();
  rig.Kill(SIGKILL);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send.Stop(0, milliseconds(12000)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(9000));  // 3 s to notice at most, 5 s of release
  EXPECT_EQ(send.Err().rfind("PTT rigctld 127.0.0.1:" + std::to_string(rig.Port()) + ": ", 0), 0u) << send.Err();
  EXPECT_NE(send.Err().find("the transmitter may still be keyed"), std::string::npos) << send.Err();
}

// send through a fault proxy in front of rigctld: what send says, its exit
// status, and the rig's PTT read back through the daemon itself once send
// has ended (and any held command has reached the rig).
TEST_F(Live, SendReleasesOrSaysSoUnderRigFaults) {
  UseJackServer(JackServer8k);
  struct Case {
    const char* name;
    int failFreq, refuseRelease, delayKeyMs;
    const char* text;
    int status;
    std::string said;  // in standard error; "" for nothing at all
    int ptt;           // the rig's PTT afterwards
  };
  const std::string longText = "CQ CQ DE G4ABC G4ABC K";
  const Case cases[] = {
      {"a poll lost while keyed", 1, 0, 0, longText.c_str(), 1, ": Communication timed out", 0},
      {"a release refused once", 0, 1, 0, "E", 0, "", 0},
      {"every release refused", 0, -1, 0, "E", 1, "the transmitter may still be keyed", 1},
      // The key lands 10 s late: no transmission (hamlib gives the key up
      // after its 1 s), and the releases queued behind it undo it when it lands.
      {"a rig busy for 10 s with the key", 0, 0, 10000, "CQ", 1, ": Communication timed out", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rigctld rig;
    ASSERT_TRUE(rig.Answers());
    RigProxy proxy(rig.Port());
    proxy.FailFreqAfterKey = c.failFreq;
    proxy.RefuseRelease = c.refuseRelease;
    proxy.DelayKeyMs = c.delayKeyMs;
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = RunCli({"send", "--speed", "4", "--ptt", proxy.Method(), "--text", c.text}, dir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(r.Status, c.status) << r.Err;
    if (c.said.empty()) {
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_NE(r.Err.find(c.said), std::string::npos) << r.Err;
    }
    if (c.status != 0) {
      EXPECT_EQ(r.Err.rfind("PTT rigctld 127.0.0.1:" + std::to_string(proxy.Port()) + ": ", 0), 0u) << r.Err;
    }
    EXPECT_TRUE(proxy.SawKey);
    std::this_thread::sleep_for(milliseconds(std::max(0, c.delayKeyMs - 5000)));  // the held key and what follows it
    EXPECT_TRUE(rig.PttBecomes(c.ptt));
  }
}

// The guardian processes holding the rig at `port` (their command line names it).
int GuardiansOf(int port) {
  int n = 0;
  const std::string rig = "127.0.0.1:" + std::to_string(port);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::string cmd = ReadWhole(e.path().string() + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (cmd.find("kemro-ptt-guard") != std::string::npos && cmd.find(rig) != std::string::npos) ++n;
  }
  return n;
}

// Signals while keyed: SIGHUP, SIGTERM and SIGINT end send with 128 + N
// after the release; SIGKILL leaves the guardian to release, within 1 s.
TEST_F(Live, EverySignalWhileKeyedLeavesTheRigReleased) {
  UseJackServer(JackServer8k);
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(signal);
    Background send({"send", "--speed", "1", "--ptt", rig.Method(), "--text", "A LONG MESSAGE"}, dir);
    ASSERT_TRUE(rig.PttBecomes(1)) << send.Err();
    EXPECT_EQ(GuardiansOf(rig.Port()), 1);  // the one that holds the rig
    const auto start = std::chrono::steady_clock::now();
    const int status = send.Stop(signal, milliseconds(3000));
    if (signal != SIGKILL) {
      EXPECT_EQ(status, 128 + signal);
    }
    EXPECT_TRUE(rig.PttBecomes(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
    EXPECT_EQ(send.Err(), "");
    // The guardian, left alone, has released and gone.
    bool gone = false;
    for (int i = 0; i < 100 && !(gone = GuardiansOf(rig.Port()) == 0); ++i) std::this_thread::sleep_for(milliseconds(20));
    EXPECT_TRUE(gone);
  }
}
