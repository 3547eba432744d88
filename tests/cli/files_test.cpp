// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli's files under faults: what its outputs may replace and what they
// write through, interrupted and oversized runs, standard output that cannot
// be written, and inputs that are endless, cut short or read from a pipe.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <samplerate.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_cli.h"

namespace {
const char* const Text = "CQ CQ DE QQ0QQ THE QUICK BROWN FOX 73";

class Files : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { std::system(("rm -rf " + ShellQuote(dir)).c_str()); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // The names in the directory, one a line, sorted.
  std::string Listing() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + "\n";
    return out;
  }
  // A shell command line in the directory: its exit status and output.
  CliResult Shell(const std::string& line) {
    const std::string out = Path(".out"), err = Path(".err");
    const int raw = std::system(("cd " + ShellQuote(dir) + " && (" + line + ") </dev/null >.out 2>.err").c_str());
    CliResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWhole(out), ReadWhole(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
  }
  std::string Cli() const { return ShellQuote(KEMRO_CLI_PATH); }
  void Encode(const std::string& out, const std::string& text = Text) {
    const CliResult r = RunCli({"encode", "--speed", "4", "--text", text, "-o", out}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
  }
  std::string dir;
};

bool IsFifo(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Every frame of a file that libsndfile reads, into another format at
// `rate` (0: the file's own), converted by libsamplerate.
void Convert(const std::string& from, const std::string& to, int format, int rate = 0) {
  SF_INFO in{};
  SNDFILE* f = sf_open(from.c_str(), SFM_READ, &in);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(in.channels, 1);
  std::vector<float> frames, block(4096);
  for (sf_count_t n; (n = sf_readf_float(f, block.data(), 4096)) > 0;) frames.insert(frames.end(), block.begin(), block.begin() + n);
  sf_close(f);
  if (rate != 0 && rate != in.samplerate) {
    std::vector<float> converted(frames.size() * rate / in.samplerate + 64);
    SRC_DATA d{};
    d.data_in = frames.data();
    d.input_frames = static_cast<long>(frames.size());
    d.data_out = converted.data();
    d.output_frames = static_cast<long>(converted.size());
    d.src_ratio = static_cast<double>(rate) / in.samplerate;
    ASSERT_EQ(src_simple(&d, SRC_SINC_BEST_QUALITY, 1), 0);
    converted.resize(static_cast<size_t>(d.output_frames_gen));
    frames.swap(converted);
    in.samplerate = rate;
  }
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = 1;
  out.format = format;
  SNDFILE* g = sf_open(to.c_str(), SFM_WRITE, &out);
  ASSERT_NE(g, nullptr) << to << ": " << sf_strerror(nullptr);
  sf_writef_float(g, frames.data(), static_cast<sf_count_t>(frames.size()));
  sf_close(g);
}
// The lines of decode's trace, without what a library prints beside them.
std::string TraceLines(const std::string& err) {
  std::istringstream in(err);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 4, "run ") == 0) out += line + "\n";
  return out;
}
}  // namespace

// A regular file is replaced whole, a link to one keeps the link, and a FIFO
// or standard output get the very bytes a regular file would.
TEST_F(Files, EncodeReplacesOnlyRegularFilesAndWritesThroughTheRest) {
  Encode(Path("ref.wav"));
  const std::string expected = ReadWhole(Path("ref.wav"));

  std::ofstream(Path("old.wav")) << "old";
  Encode(Path("old.wav"));
  EXPECT_EQ(ReadWhole(Path("old.wav")), expected);

  std::ofstream(Path("target.wav")) << "old";
  ASSERT_EQ(symlink("target.wav", Path("link.wav").c_str()), 0);
  Encode(Path("link.wav"));
  char to[64] = {};
  EXPECT_EQ(readlink(Path("link.wav").c_str(), to, sizeof to - 1), 10);
  EXPECT_STREQ(to, "target.wav");
  EXPECT_EQ(ReadWhole(Path("target.wav")), expected);

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::string heard;
  std::thread reader([&] { heard = ReadWhole(Path("fifo")); });
  Encode(Path("fifo"));
  reader.join();
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(IsFifo(Path("fifo")));

  const CliResult piped = Shell(Cli() + " encode --speed 4 --text '" + Text + "' -o - | cat");
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(piped.Out, expected);

  // The longest name a directory entry takes: the temporary name is short.
  const std::string longest(251, 'n');
  Encode(Path(longest + ".wav"));
  EXPECT_EQ(ReadWhole(Path(longest + ".wav")), expected);
  EXPECT_EQ(Listing(), "fifo\nlink.wav\n" + longest + ".wav\nold.wav\nref.wav\ntarget.wav\n");
}

// The system's reason, in one line; nothing left anywhere.
TEST_F(Files, WriteFailuresCarryTheSystemsReason) {
  // A node of the test's own when it may make one (as root, where a faulty
  // run would replace the system's /dev/full), else the system's.
  const std::string full = mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? Path("full") : "/dev/full";
  const CliResult device = RunCli({"encode", "--text", "A", "-o", full}, dir);
  EXPECT_EQ(device.Status, 2);
  EXPECT_EQ(device.Err, "kemro-cli encode: cannot write " + full + ": No space left on device\n");
  unlink(Path("full").c_str());

  // A disk that fills (here a limit on the file's size) with a million
  // characters, hours of sound, still to come: the failed write ends the run
  // at once.
  std::ofstream(Path("long.txt")) << std::string(1000000, 'E');
  const auto before = std::chrono::steady_clock::now();
  const CliResult filled = Shell("trap '' XFSZ; ulimit -f 1024; " + Cli() + " encode --speed 1 --text-file long.txt -o big.wav");
  unlink(Path("long.txt").c_str());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(filled.Status, 2);
  EXPECT_EQ(filled.Err, "kemro-cli encode: cannot write big.wav: File too large\n");

  const CliResult missing = RunCli({"encode", "--text", "A", "-o", Path("no/dir/x.wav")}, dir);
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Err, "kemro-cli encode: cannot write " + Path("no/dir/x.wav") + ": No such file or directory\n");

  for (const char* command : {"selftest --speed 4", "decode ref.wav"}) {
    Encode(Path("ref.wav"));
    const CliResult r = Shell(Cli() + " " + command + " >/dev/full");
    EXPECT_EQ(r.Status, 1) << command;
    EXPECT_NE(r.Err.find("cannot write standard output: No space left on device"), std::string::npos) << r.Err;
  }
  EXPECT_EQ(Listing(), "ref.wav\n");
}

// A tail that alone passes what a WAV file can hold is refused before
// anything is written.
TEST_F(Files, SoundPastFourGibibytesIsRefusedUpFront) {
  const auto before = std::chrono::steady_clock::now();
  const CliResult r = RunCli({"encode", "--speed", "1", "--tail", "300000", "--text", "", "-o", Path("big.wav")}, dir);
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("passes 4 GiB, the most a WAV file holds"), std::string::npos) << r.Err;
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(Listing(), "");
}

// Interrupted while writing, encode (a long tail) and decode (a waterfall of
// an input that stalls half way) remove their temporary file and end by the
// signal: neither the output nor a part of it is left.
TEST_F(Files, InterruptedRunsLeaveNothing) {
  Encode(Path("rec.wav"));
  const std::string recording = ReadWhole(Path("rec.wav"));
  const std::vector<std::vector<std::string>> runs = {
      {"encode", "--speed", "1", "--tail", "200000", "--text", "", "-o", Path("long.wav")},
      {"decode", "--speed", "4", "--waterfall", Path("w.png"), "-"},
  };
  for (const auto& run : runs) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(run[0] + " " + strsignal(signal));
      int input[2];
      ASSERT_EQ(pipe(input), 0);
      const pid_t pid = fork();
      if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        close(input[1]);
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);  // the decoded text
        std::vector<char*> argv{const_cast<char*>(KEMRO_CLI_PATH)};
        for (const std::string& a : run) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KEMRO_CLI_PATH, argv.data());
        _exit(127);
      }
      close(input[0]);
      // Part of the recording, within what the pipe holds, and the pipe kept
      // open: the decode has rows to write and waits for the rest.
      const size_t part = std::min<size_t>(recording.size() / 2, 32768);
      ASSERT_EQ(write(input[1], recording.data(), part), static_cast<ssize_t>(part));
      // Until the temporary file exists, then a while longer: well under way.
      for (int i = 0; i < 500 && Listing().find(".kemro-") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(pid, signal);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      close(input[1]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(Listing(), "rec.wav\n");
    }
  }
}

// A failed decode leaves an earlier picture, and a FIFO, as they were; the
// input is never the picture.
TEST_F(Files, WaterfallNeverRemovesWhatWasThere) {
  Encode(Path("rec.wav"));
  const std::string recording = ReadWhole(Path("rec.wav"));
  std::ofstream(Path("w.png")) << "earlier picture";
  const CliResult same = RunCli({"decode", "--waterfall", Path("rec.wav"), Path("rec.wav")}, dir);
  EXPECT_EQ(same.Status, 2);
  EXPECT_EQ(same.Err, "kemro-cli decode: the waterfall " + Path("rec.wav") + " would replace the input\n");
  EXPECT_EQ(ReadWhole(Path("rec.wav")), recording);
  EXPECT_EQ(Shell(Cli() + " decode --waterfall rec.wav - <rec.wav").Status, 2);
  EXPECT_EQ(ReadWhole(Path("rec.wav")), recording);

  std::vector<int16_t> shortInput(3000, 0);
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(Path("short.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_write_short(f, shortInput.data(), 3000);
  sf_close(f);
  const CliResult failed = RunCli({"decode", "--waterfall", Path("w.png"), Path("short.wav")}, dir);
  EXPECT_EQ(failed.Status, 2);
  EXPECT_EQ(ReadWhole(Path("w.png")), "earlier picture");

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(RunCli({"decode", "--waterfall", Path("fifo"), Path("short.wav")}, dir).Status, 2);
  close(reader);
  EXPECT_TRUE(IsFifo(Path("fifo")));
  EXPECT_EQ(Listing(), "fifo\nrec.wav\nshort.wav\nw.png\n");
}

// An endless text file is refused with its reason, memory bounded; the call
// sign is upper-cased as the text is.
TEST_F(Files, TextFileIsBoundedAndTheCallSignUpperCased) {
  const CliResult zero = RunCli({"encode", "--text-file", "/dev/zero", "-o", Path("z.wav")}, dir);
  EXPECT_EQ(zero.Status, 2);
  EXPECT_EQ(zero.Err, "kemro-cli encode: /dev/zero holds more than 1 MiB of text, the most the transmitter takes\n");
  const CliResult dirText = RunCli({"encode", "--text-file", "/", "-o", Path("z.wav")}, dir);
  EXPECT_EQ(dirText.Err, "kemro-cli encode: cannot read /: Is a directory\n");

  for (const char* call : {"g4abc", "G4ABC"}) {
    const CliResult r = RunCli({"encode", "--cwid", call, "--text", "", "-o", Path(call)}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
  }
  EXPECT_EQ(ReadWhole(Path("g4abc")), ReadWhole(Path("G4ABC")));
  EXPECT_EQ(RunCli({"encode", "--cwid", "nocall", "--text", "", "-o", Path("n.wav")}, dir).Status, 1);
  EXPECT_EQ(Listing(), "G4ABC\ng4abc\n");
}

// A file cut short prints what it held, then says so: exit status 2, and
// the text and trace of a whole file of the same audio before the message.
// Files and pipes alike; the formats whose header announces the length, and
// a rate that is converted.
TEST_F(Files, TruncatedInputsAreReportedAfterTheirText) {
  Encode(Path("full.wav"));
  struct Case {
    const char* name;
    int format;
    bool pipe;
    int rate;  // 0: the encoder's 8000 samples/s
  };
  const Case cases[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, 0},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, false, 0},
      {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false, 0},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, 0},
      {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true, 0},
      {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true, 0},
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, 0},
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.pipe ? " through a pipe" : "") + (c.rate ? " at 44.1 kHz" : ""));
    const std::string whole = Path(std::string("whole.") + c.name), cut = Path(std::string("cut.") + c.name);
    Convert(Path("full.wav"), whole, c.format, c.rate);
    const std::string bytes = ReadWhole(whole);
    // 55 %: at 44.1 kHz the frames of the last read before the cut complete
    // a block, so a reader that dropped them would print less.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 55 / 100);
    const std::string decode = Cli() + " decode --speed 4 --trace ";
    const CliResult r = Shell(c.pipe ? "cat " + ShellQuote(cut) + " | " + decode + "-" : decode + ShellQuote(cut));
    EXPECT_EQ(r.Status, 2) << r.Out;
    const size_t message = r.Err.find("kemro-cli decode: ");
    ASSERT_NE(message, std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(" is cut short: ", message), std::string::npos) << r.Err;
    if (std::string(c.name) == "caf") continue;  // CAF on a pipe gives no audio at all
    EXPECT_NE(r.Out.find("CQ CQ"), std::string::npos) << r.Out;
    // What libsndfile reads of the cut file, made a whole file of its own.
    Convert(cut, Path("held.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const CliResult held = Shell(decode + "held.wav");
    EXPECT_EQ(held.Status, 0) << held.Err;
    EXPECT_EQ(r.Out, held.Out);
    EXPECT_EQ(TraceLines(r.Err), TraceLines(held.Err));
  }
}

// On a pipe: MP3 decodes cleanly (the test build runs AddressSanitizer, which
// stops at the library's read before its buffer), and SDS, whose reader
// prints diagnostics, leaves nothing but decoded text on standard output.
TEST_F(Files, PipedInputsKeepTheLibrarysFaultsAway) {
  Encode(Path("full.wav"));
  Convert(Path("full.wav"), Path("x.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  const CliResult mp3 = Shell("cat x.mp3 | " + Cli() + " decode --speed 4 -");
  EXPECT_EQ(mp3.Status, 0) << mp3.Err;
  EXPECT_NE(mp3.Out.find(Text), std::string::npos) << mp3.Out;

  Convert(Path("full.wav"), Path("x.sds"), SF_FORMAT_SDS | SF_FORMAT_PCM_16);
  const CliResult sds = Shell("cat x.sds | " + Cli() + " decode --speed 4 -");
  EXPECT_EQ(sds.Out.find("Error"), std::string::npos) << sds.Out.substr(0, 200);
  EXPECT_LT(sds.Out.size(), 200u);

  const CliResult wav = Shell("cat full.wav | " + Cli() + " decode --speed 4 -");
  EXPECT_EQ(wav.Status, 0) << wav.Err;
  EXPECT_NE(wav.Out.find(Text), std::string::npos) << wav.Out;
}

// A WAV whose header carries the placeholder length of a writer that could
// not seek back (sox to a pipe) is read to its end, on a pipe or from a
// file, and that is a success: the same text and trace as the whole file.
TEST_F(Files, PlaceholderLengthWavIsReadToItsEnd) {
  Encode(Path("full.wav"));
  const std::string bytes = ReadWhole(Path("full.wav"));
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const std::string decode = Cli() + " decode --speed 4 --trace ";
  const CliResult whole = Shell(decode + ShellQuote(Path("full.wav")));
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  for (const uint32_t placeholder : {0x7FFFF000u, 0xFFFFFFFFu}) {
    std::string piped = bytes;
    for (int k = 0; k < 4; ++k) {
      piped[data + 4 + k] = static_cast<char>(placeholder >> (8 * k));
      piped[4 + k] = static_cast<char>((placeholder == 0xFFFFFFFFu ? placeholder : placeholder + 36) >> (8 * k));
    }
    std::ofstream(Path("piped.wav"), std::ios::binary) << piped;
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::to_string(placeholder) + (pipe ? " through a pipe" : " from a file"));
      const CliResult r = Shell(pipe ? "cat " + ShellQuote(Path("piped.wav")) + " | " + decode + "-"
                                     : decode + ShellQuote(Path("piped.wav")));
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(r.Out, whole.Out);
      EXPECT_EQ(TraceLines(r.Err), TraceLines(whole.Err));
    }
  }
}

// Two listeners on one receive log folder would interleave a day's file
// character by character: the second is refused at once, naming the folder
// and the holder, exit 1; once the first has gone, the folder is free again.
TEST_F(Files, ASecondListenerOnTheSameLogIsRefused) {
  const std::string log = Path("log");
  ASSERT_EQ(Shell(Cli() + " listen --log " + ShellQuote(log) + " >/dev/null 2>&1 & echo $! >first.pid; sleep 1.5").Status, 0);
  const std::string first = ReadWhole(Path("first.pid"));
  const CliResult second = RunCli({"listen", "--log", log}, dir);
  EXPECT_EQ(second.Status, 1);
  EXPECT_NE(second.Err.find("receive log " + log + ": in use by kemro-cli listen (process " +
                            first.substr(0, first.find('\n')) + ")"),
            std::string::npos)
      << second.Err;
  Shell("kill -TERM $(cat first.pid); while kill -0 $(cat first.pid) 2>/dev/null; do sleep 0.05; done");
  const CliResult third = Shell("timeout -s INT 1 " + Cli() + " listen --log " + ShellQuote(log));
  EXPECT_EQ(third.Err.find("in use"), std::string::npos) << third.Err;
}
