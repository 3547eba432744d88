// SPDX-License-Identifier: GPL-3.0-or-later
// Every test program, and every program a test starts, works in the build's
// own temporary folder and home, never in the real ones (PulseAudio, AT-SPI
// and dconf write under HOME and the XDG folders). Set before main, so that
// a test run by hand outside CTest is kept in the same place.
#include <cstdlib>
#include <filesystem>

namespace {
bool PointAtTestArea() {
  setenv("TMPDIR", KEMRO_TEST_TMP, 1);
  setenv("HOME", KEMRO_TEST_HOME, 1);
  setenv("XDG_CONFIG_HOME", KEMRO_TEST_HOME "/.config", 1);
  setenv("XDG_CACHE_HOME", KEMRO_TEST_HOME "/.cache", 1);
  setenv("XDG_DATA_HOME", KEMRO_TEST_HOME "/.local/share", 1);
  setenv("XDG_STATE_HOME", KEMRO_TEST_HOME "/.local/state", 1);
  // Qt and PulseAudio make their runtime folders in TMPDIR without it.
  setenv("XDG_RUNTIME_DIR", KEMRO_TEST_HOME "/.runtime", 1);
  // Also when a program runs before the first test made them (CTest lists
  // the tests by running the programs at build time).
  std::error_code ec;
  std::filesystem::create_directories(KEMRO_TEST_HOME "/.runtime", ec);
  std::filesystem::permissions(KEMRO_TEST_HOME "/.runtime", std::filesystem::perms::owner_all, ec);
  std::filesystem::create_directories(KEMRO_TEST_TMP, ec);
  return true;
}
const bool pointed = PointAtTestArea();
}  // namespace
