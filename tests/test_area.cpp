// SPDX-License-Identifier: GPL-3.0-or-later
// Every test process works in the build's own temporary folder and home: set
// before any test runs, so that nothing a test or a library it drives writes
// (PulseAudio's cookie, AT-SPI's and dconf's caches, Qt's runtime folder,
// the tests' own folders) lands in the real home or the system's /tmp. CTest
// empties both before the first test and checks the temporary folder after
// the last (scripts/test-area.sh).
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {
struct TestArea {
  TestArea() {
    const std::string home = KEMRO_TEST_HOME;
    const std::pair<const char*, std::string> folders[] = {
        {"TMPDIR", KEMRO_TEST_TMP},
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_RUNTIME_DIR", home + "/.runtime"},
    };
    mkdir(home.c_str(), 0700);
    mkdir((home + "/.local").c_str(), 0700);
    for (const auto& [name, path] : folders) {
      mkdir(path.c_str(), 0700);  // when run without CTest, which makes them
      setenv(name, path.c_str(), 1);
    }
  }
} area;
}  // namespace
