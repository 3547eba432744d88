// GoogleTest entry for the window's tests: one QApplication on the offscreen
// platform for the whole run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Without a session's runtime folder Qt makes one in the temporary folder
  // and leaves it there: the run's own instead, removed at its end.
  std::string runtime;
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    std::string made = (std::filesystem::temp_directory_path() / "kemro-gui-runtime-XXXXXX").string();
    if (mkdtemp(made.data())) {
      runtime = made;
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  }
  int status;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  if (!runtime.empty()) std::filesystem::remove_all(runtime, ignored);
  return status;
}
