// SPDX-License-Identifier: GPL-3.0-or-later
// The extended settings file: what survives a rewrite, what a bad value
// gives, and files that must not be read or cannot be written.
#include "station/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
// Checks the extended settings file against a real file system, in a fresh temporary directory for
// each test. Tests put text, a link, a FIFO or a directory at the path, run Load, Set and Save on
// it, then compare the bytes, file type or mode left on disk. Typed getters are checked through
// their defaults and through the problems they queue, which TakeProblems hands over. The path
// starts out empty, so a test that writes nothing first is testing a missing file.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the name has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/kemro-settings-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/kemro.conf";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  // Binary mode keeps any carriage return visible to the comparison. A file that can't be opened
  // reads as an empty string.
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, path_;
};

TEST_F(SettingsFileTest, RewriteKeepsUnknownLinesAndChangesOnlyTheValueSet) {
  Write("# my station\nsquelch = on\n\nfuture.key=some value  \r\ngarbage line\nlog = off\n");
  SettingsFile s;
  std::string error;
  ASSERT_TRUE(s.Load(path_, &error)) << error;
  EXPECT_EQ(*s.Find("future.key"), "some value");
  s.Set("log", "on");
  s.Set("view.scale", "150");
  ASSERT_TRUE(s.Save(path_, &error)) << error;
  // The unknown key keeps its place and value, but its spacing is normalised and the trailing
  // blanks and carriage return go. A known key changes where it stands; a new one goes at the end.
  EXPECT_EQ(Read(), "# my station\nsquelch = on\n\nfuture.key = some value\ngarbage line\nlog = on\nview.scale = 150\n");

  SettingsFile again;
  ASSERT_TRUE(again.Load(path_, &error));
  EXPECT_TRUE(again.GetBool("log", false));
  EXPECT_EQ(again.GetInt("view.scale", 100, 100, 200), 150);
  EXPECT_TRUE(again.TakeProblems().empty());
}

TEST_F(SettingsFileTest, AMissingFileIsEmptySettingsAndSavingCreatesIt) {
  SettingsFile s;
  std::string error;
  ASSERT_TRUE(s.Load(path_, &error));
  EXPECT_EQ(s.Find("anything"), nullptr);
  EXPECT_EQ(s.GetString("name", "x"), "x");
  s.Set("a", "1");
  ASSERT_TRUE(s.Save(path_, &error)) << error;
  EXPECT_EQ(Read(), "a = 1\n");
}

// An operator who keeps the file elsewhere and links to it keeps the link.
TEST_F(SettingsFileTest, ALinkStaysALinkAndItsTargetIsRewritten) {
  const std::string target = dir_ + "/shared.conf";
  std::ofstream(target, std::ios::binary) << "a = 1\n";
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  SettingsFile s;
  std::string error;
  ASSERT_TRUE(s.Load(path_, &error)) << error;
  s.Set("a", "2");
  ASSERT_TRUE(s.Save(path_, &error)) << error;
  // lstat looks at the link itself; stat would follow it and report the regular target.
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(), "a = 2\n");
}

TEST_F(SettingsFileTest, ABadValueGivesTheDefaultAndIsReportedOnceWithKeyAndValue) {
  struct Case {
    const char* line;
    std::string problem;
  };
  // Each line sets one key, so the getters for the other two find nothing and must return their
  // defaults without adding a problem. 999 is a valid number but lies outside the 0 to 100 asked
  // for below.
  const Case cases[] = {
      {"b = maybe", "bad value for b: \"maybe\""},
      {"n = 12x", "bad value for n: \"12x\""},
      {"n = 999", "bad value for n: \"999\""},
      {"n = ", "bad value for n: \"\""},
      {"n = 99999999999999999999999", "bad value for n: \"99999999999999999999999\""},
      {"c = Both", "bad value for c: \"Both\""},
  };
  for (const Case& c : cases) {
    Write(std::string(c.line) + "\n");
    SettingsFile s;
    std::string error;
    ASSERT_TRUE(s.Load(path_, &error));
    // The second round reads the same bad value again, yet only one problem may be queued.
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_TRUE(s.GetBool("b", true)) << c.line;
      EXPECT_EQ(s.GetInt("n", 5, 0, 100), 5) << c.line;
      EXPECT_EQ(s.GetChoice("c", {"dtr", "rts", "both"}, "dtr"), "dtr") << c.line;
    }
    EXPECT_EQ(s.TakeProblems(), std::vector<std::string>{c.problem}) << c.line;
    EXPECT_TRUE(s.TakeProblems().empty());
  }
}

TEST_F(SettingsFileTest, FilesThatMustNotBeReadAreRefusedAndNeverReplaced) {
  SettingsFile s;
  std::string error;
  // A FIFO would block the reader for ever.
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(s.Load(path_, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // The object whose Load was refused is still given a value, so Save has something to write and
  // must itself refuse.
  s.Set("a", "1");
  EXPECT_FALSE(s.Save(path_, &error));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::remove(path_.c_str());

  // A link to an endless device.
  ASSERT_EQ(symlink("/dev/zero", path_.c_str()), 0);
  EXPECT_FALSE(s.Load(path_, &error));
  std::remove(path_.c_str());

  Write(std::string(ExtendedSettingsMaxBytes + 1, '#'));
  EXPECT_FALSE(s.Load(path_, &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenGivesTheReasonAndLeavesNothingBehind) {
  SettingsFile s;
  std::string error;
  const std::string missingDir = dir_ + "/no/such/dir/kemro.conf";
  // A missing directory loads like a missing file; only Save reports it.
  ASSERT_TRUE(s.Load(missingDir, &error));
  s.Set("a", "1");
  EXPECT_FALSE(s.Save(missingDir, &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

  // A directory in the file's place: the temporary file is written, the
  // rename fails, and the temporary file is removed again.
  ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
  EXPECT_FALSE(s.Save(path_, &error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  // rmdir takes only an empty directory, so a leftover inside it or beside it would show up in the
  // listing below.
  std::system(("rmdir '" + path_ + "'").c_str());
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()), 0) << "temporary file left behind";
}
// A rewrite keeps the file's own mode (a private kemro.conf stays private),
// whatever the umask.
TEST_F(SettingsFileTest, ARewriteKeepsTheFilesMode) {
  // With a common umask of 022, a newly created file could not come out as 0664, so the mode must
  // be set explicitly.
  for (const mode_t mode : {0600, 0640, 0664}) {
    Write("a = 1\n");
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
    SettingsFile s;
    std::string error;
    ASSERT_TRUE(s.Load(path_, &error)) << error;
    s.Set("a", "2");
    ASSERT_TRUE(s.Save(path_, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}
}  // namespace
