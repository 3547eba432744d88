// kemro-cli send and listen on paced devices: what send plays into the JACK
// loop, a listen running beside it decodes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_loop.h"
#include "cli/run_cli.h"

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

class Live : public ::testing::Test {
 protected:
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

// listen --receiver deep on the same loop prints the deep receiver's text:
// exactly the text, its squelch keeping the silence before and after out.
TEST_F(Live, ListenWithTheDeepReceiver) {
  const std::string text = "QQ0QQ DE TEST 73 ?";
  UseJackServer(JackServer8k);
  Background listen({"listen", "--speed", "4", "--receiver", "deep"}, dir);
  std::this_thread::sleep_for(milliseconds(1500));  // capture running
  const CliResult send = RunCli({"send", "--speed", "4", "--text", text}, dir);
  EXPECT_EQ(send.Status, 0) << send.Err;
  std::this_thread::sleep_for(milliseconds(1000));  // the device's latency and the receiver's two symbols
  EXPECT_EQ(listen.Stop(SIGINT, milliseconds(3000)), 0);
  EXPECT_EQ(listen.Out(), text + "\n");
  EXPECT_EQ(listen.Err(), "");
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
}  // namespace
