// SPDX-License-Identifier: GPL-3.0-or-later
// runner-sums.txt stands for the waterfall cases of cases.txt: kemro-cli's own
// output for each of them, with its PNG's pixels written as the golden
// runner's PPM, gives the sum recorded there.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "cli/run_cli.h"
#include "golden/sha256.h"

namespace {
const std::string Golden = KEMRO_GOLDEN_DIR;

// NAME -> the field after the first '|' (cases.txt: the sum and the arguments).
std::map<std::string, std::string> Table(const std::string& name) {
  std::map<std::string, std::string> rows;
  std::istringstream in(ReadWhole(Golden + "/" + name));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && line.find('|') != std::string::npos)
      rows[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
  return rows;
}

// The image as the runner writes it: "P6", the size, 255, the RGB rows.
std::string PngAsPpm(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return "unreadable";
  image.format = PNG_FORMAT_RGB;
  std::string rgb(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return "unreadable";
  return "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n" + rgb;
}
}  // namespace

TEST(RunnerSums, AreKemroCliOutputsWithTheWaterfallAsPpm) {
  const auto cases = Table("cases.txt");
  const auto sums = Table("runner-sums.txt");
  ASSERT_FALSE(sums.empty());
  const std::string dir = MakeTempDir();
  for (const auto& [name, sum] : sums) {
    if (sum.find('|') != std::string::npos) continue;  // the runner's own case, with its arguments
    const auto c = cases.find(name);
    ASSERT_NE(c, cases.end()) << name << " is not a case of cases.txt";
    std::string args = c->second.substr(c->second.find('|') + 1);
    for (size_t at = 0; (at = args.find("OUT", at)) != std::string::npos; at += dir.size() + 4)
      args.replace(at, 3, dir + "/OUT");
    // The shell splits the words, as check.sh's eval does.
    const std::string cmd = "cd " + ShellQuote(Golden) + " && " + ShellQuote(KEMRO_CLI_PATH) + " " + args + " >" +
                            ShellQuote(dir + "/stdout") + " 2>" + ShellQuote(dir + "/stderr");
    const int raw = std::system(cmd.c_str());
    std::string all = ReadWhole(dir + "/stdout") + ReadWhole(dir + "/stderr");
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) all += "exit " + std::to_string(WEXITSTATUS(raw)) + "\n";
    all += PngAsPpm(dir + "/OUT.png");
    EXPECT_EQ(Sha256(all), sum) << name << ": kemro-cli " << args;
  }
  std::system(("rm -rf " + ShellQuote(dir)).c_str());
}
