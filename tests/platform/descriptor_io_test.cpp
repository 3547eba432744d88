// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptor seam on POSIX: whole transfers across a pipe larger than
// its buffer, files made under a unique name with a plain create's mode,
// and unnamed temporary files that leave no name behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/run_cli.h"
#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace fs = std::filesystem;

namespace {
class DescriptorIo : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  void TearDown() override { fs::remove_all(dir); }
  bool Empty() const { return fs::is_empty(dir); }
  const std::string dir = MakeTempDir();
};

TEST_F(DescriptorIo, WholeTransfersAcrossAPipeAndItsEnd) {
  int ends[2];
  ASSERT_TRUE(OpenPipe(ends));
  EXPECT_NE(fcntl(ends[0], F_GETFD) & FD_CLOEXEC, 0);  // no child inherits it
  // 1 MiB: many times a pipe's buffer, so that both sides loop.
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  std::thread writer([&] {
    EXPECT_TRUE(WriteAll(ends[1], sent.data(), sent.size()));
    CloseDescriptor(ends[1]);
  });
  std::string got(sent.size() + 100, '\0');
  EXPECT_EQ(ReadUpTo(ends[0], got.data(), got.size()), static_cast<long long>(sent.size()));  // short only at the end
  writer.join();
  got.resize(sent.size());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(ReadUpTo(ends[0], got.data(), got.size()), 0);
  EXPECT_EQ(SeekDescriptor(ends[0], 0, SEEK_CUR), -1);
  EXPECT_EQ(errno, ESPIPE);
  CloseDescriptor(ends[0]);
}

TEST_F(DescriptorIo, AWriteToAPipeNobodyReadsFailsWithEpipe) {
  int ends[2];
  ASSERT_TRUE(OpenPipe(ends));
  CloseDescriptor(ends[0]);
  bool written = true;
  int why = 0;
  std::thread([&] {
    KeepBrokenPipesFromThisThread();  // else SIGPIPE ends the test program
    written = WriteAll(ends[1], "x", 1);
    why = errno;
  }).join();
  EXPECT_FALSE(written);
  EXPECT_EQ(why, EPIPE);
  CloseDescriptor(ends[1]);
}

TEST_F(DescriptorIo, UniqueFilesGetAPlainCreatesModeAndNeverReplaceOne) {
  const mode_t old = umask(027);
  std::string first = dir + "/.kemro-XXXXXX", second = first;
  const int a = CreateUniqueFile(first.data());
  const int b = CreateUniqueFile(second.data());
  umask(old);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.find("XXXXXX"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less the umask, not mkstemp's private 0600
  EXPECT_TRUE(WriteAll(a, "abc", 3));
  EXPECT_EQ(DescriptorSize(a), 3);
  CloseDescriptor(a);
  CloseDescriptor(b);
  std::string taken = dir + "/no-such-folder/x-XXXXXX";
  EXPECT_EQ(CreateUniqueFile(taken.data()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(RemoveFileNow(first.c_str()));
  EXPECT_TRUE(RemoveFileNow(second.c_str()));
  EXPECT_TRUE(Empty());
}

TEST_F(DescriptorIo, TemporaryFilesGoWhereTmpdirSaysAndLeaveNoName) {
  const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", dir.c_str(), 1);
  const int fd = OpenTemporaryFile();
  const bool nothingNamed = Empty();
  setenv("TMPDIR", "/nonexistent-kemro-folder", 1);
  const int none = OpenTemporaryFile();
  const int why = errno;
  setenv("TMPDIR", saved.c_str(), 1);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(nothingNamed);
  EXPECT_EQ(none, -1);
  EXPECT_EQ(why, ENOENT);
  // Readable back through a stream, as the waterfall's spool is.
  ASSERT_TRUE(WriteAll(fd, "rows", 4));
  std::FILE* f = StreamOver(CopyDescriptor(fd), "rb");
  ASSERT_NE(f, nullptr);
  std::rewind(f);
  char back[5] = {};
  EXPECT_EQ(std::fread(back, 1, 4, f), 4u);
  EXPECT_STREQ(back, "rows");
  std::fclose(f);
  CloseDescriptor(fd);
}
}  // namespace
