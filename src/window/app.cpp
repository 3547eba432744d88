// Program entry: the application, the main window and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "window/Unit1.h"
#include "window/operating_window.h"
#include "audio/portaudio_backend.h"
#include "modem/version.h"
#include "platform/hamlib_rig.h"
#include "window/qt/stop_signals.h"
#include "station/station_dir.h"
#include "station/switching.h"
#include "ui/alert.h"

namespace {
// An exception escaping an event handler is shown in a message box and the
// loop goes on, as the application's standard exception display does.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      QMessageBox::critical(nullptr, applicationName(), QString::fromLocal8Bit(ex.what()));
    }
    return false;
  }
};

const char Usage[] =
    "usage: kemro [--station [DIR]] [--help] [--version]\n"
    "  --station [DIR]  keep settings, text files and the receive log in DIR\n"
    "                   (default ~/.local/share/kemro, made on first use with the help page);\n"
    "                   without --station the current directory is the station\n"
    "  --help           this text\n"
    "  --version        the program's version\n";

// The help page shipped with the program: installed beside it under
// share/kemro, or in the build tree next to the binary.
std::string ShippedHelpPage() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return {};
  for (const auto& page : {exe.parent_path().parent_path() / "share/kemro" / HelpPageName,
                           exe.parent_path() / HelpPageName})
    if (std::filesystem::is_regular_file(page, ec)) return page.string();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Caught from the start, so that a signal during start-up ends the program
  // the same way as later: the window closes at once when it is there.
  CatchStopSignals();
  // Our words only; Qt's settings come from its environment variables.
  std::optional<std::string> station;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (a == "--version") {
      std::fputs(VersionNotice("kemro").c_str(), stdout);
      return 0;
    } else if (a == "--station" && !station) {
      station = i + 1 < argc && argv[i + 1][0] != '-' ? std::string(argv[++i]) : DefaultStationDirectory();
    } else {
      std::fprintf(stderr, "kemro: unknown option '%s' (kemro --help shows the usage)\n", a.c_str());
      return 2;
    }
  }
  const std::string stationError = station ? EnterStationDirectory(*station, ShippedHelpPage()) : std::string();
  if (stationError.empty()) ApplyViewSize();

  int qtArgc = 1;
  Application app(qtArgc, argv);
  app.setApplicationName("Kemro");
  if (!stationError.empty()) {
    std::fprintf(stderr, "kemro: cannot use the station directory: %s\n", stationError.c_str());
    QMessageBox::critical(nullptr, app.applicationName(),
                          "Cannot use the station directory\n" + QString::fromLocal8Bit(stationError));
    return 1;
  }
  try {
    PortAudioBackend audio;
    SetAudioBackend(&audio);
    UseHamlib();
    SetAlertFunction([](const std::string& title, const std::string& text) {
      QMessageBox box(QMessageBox::Warning, ToQt(title), ToQt(text), QMessageBox::Ok);
      box.exec();
    });
    TForm1 Form1;
    CloseOnStopSignals(Form1);
    Form1.show();
    app.exec();
    ShutDownStation();  // again: a start-up interrupted in a warning may have reopened capture
    SetAudioBackend(nullptr);
  } catch (const std::exception& ex) {
    QMessageBox::critical(nullptr, app.applicationName(), QString::fromLocal8Bit(ex.what()));
  }
  return 0;
}
