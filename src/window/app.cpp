// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the application, the main window and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "window/Unit1.h"
#include "window/first_start.h"
#include "window/operating_window.h"
#include "audio/portaudio_backend.h"
#include "modem/version.h"
#include "platform/file_lock.h"
#include "platform/hamlib_rig.h"
#include "platform/process.h"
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
    "Usage: kemro [--station [DIR]] [--help] [--version]\n"
    "\n"
    "Options:\n"
    "      --station[=DIR]   keep settings, text files and the receive log in DIR\n"
    "                        (default ~/.local/share/kemro, made on first use with the help page);\n"
    "                        without --station the current directory is the station\n"
    "  -h, --help            this text\n"
    "      --version         the program's version and licence\n";

// The words of the command line; nullopt when the program ends at once with
// `status` (0 after the help or the version, 2 after a bad word's message).
struct Words {
  std::optional<std::string> Station;
};
std::optional<Words> ReadWords(int argc, char** argv, int& status) {
  const option longs[] = {{"station", optional_argument, nullptr, 's'},
                          {"help", no_argument, nullptr, 'h'},
                          {"version", no_argument, nullptr, 'v'},
                          {}};
  Words w;
  std::string error;
  int shown = 0;  // 'h' or 'v': the text asked for, once the words are all good
  opterr = 0;  // the messages are ours
  for (int c; error.empty() && (c = getopt_long(argc, argv, ":h", longs, nullptr)) != -1;) {
    if (c == 'h' || c == 'v') {
      shown = shown ? shown : c;
    } else if (c == 's' && w.Station) {
      error = "--station given twice";
    } else if (c == 's') {
      // "--station DIR" as well as "--station=DIR"; a word after it that
      // starts with "-" is the next option.
      if (optarg) w.Station = optarg;
      else if (optind < argc && argv[optind][0] != '-') w.Station = argv[optind++];
      else w.Station = DefaultStationDirectory();
    } else if (c == '?' && optopt) {
      error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    } else {
      error = std::string("unknown option '") + argv[optind - 1] + "'";
    }
  }
  if (error.empty() && optind < argc) error = std::string("unexpected argument '") + argv[optind] + "'";
  if (error.empty() && shown) {
    std::fputs(shown == 'h' ? Usage : VersionNotice("kemro").c_str(), stdout);
    status = 0;
    return std::nullopt;
  }
  if (error.empty()) return w;
  std::fprintf(stderr, "kemro: %s (kemro --help shows the usage)\n", error.c_str());
  status = 2;
  return std::nullopt;
}

// The help page shipped with the program: installed beside it under
// share/kemro, or in the build tree next to the binary.
std::string ShippedHelpPage() {
  const std::filesystem::path folder = ExecutableFolder();
  if (folder.empty()) return {};
  std::error_code ec;
  for (const auto& page : {folder.parent_path() / "share/kemro" / HelpPageName, folder / HelpPageName})
    if (std::filesystem::is_regular_file(page, ec)) return page.string();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Caught from the start, so that a signal during start-up ends the program
  // the same way as later: the window closes at once when it is there.
  CatchStopSignals();
  // Our words only; Qt's settings come from its environment variables.
  int status = 0;
  const std::optional<Words> words = ReadWords(argc, argv, status);
  if (!words) return status;
  const std::optional<std::string>& station = words->Station;
  std::string stationError = station ? EnterStationDirectory(*station, ShippedHelpPage()) : std::string();
  // One program on a station at a time: the lock is the kernel's, lifted
  // when this program ends however it ends.
  FolderLock stationLock;
  if (stationError.empty()) {
    std::error_code ec;
    if (const std::string holder = stationLock.Take(".", LockHolder("kemro")); !holder.empty())
      stationError = std::filesystem::current_path(ec).string() + " is in use by " + holder;
  }
  if (stationError.empty()) ApplyViewSize();

  int qtArgc = 1;
  Application app(qtArgc, argv);
  app.setApplicationName("Kemro");
  if (!stationError.empty()) {
    std::fprintf(stderr, "kemro: cannot use the station directory: %s\n", stationError.c_str());
    QMessageBox box(QMessageBox::Critical, app.applicationName(),
                    "Cannot use the station directory\n" + QString::fromLocal8Bit(stationError), QMessageBox::Ok);
    CloseOnStopSignals(box);  // SIGTERM and the others end the program here too
    box.exec();
    return CaughtStopSignal() ? 128 + CaughtStopSignal() : 1;
  }
  try {
    PortAudioBackend audio;
    SetAudioBackend(&audio);
    UseHamlib();
    SetAlertFunction([](const std::string& title, const std::string& text) {
      AudioBackend* backend = CurrentAudioBackend();
      const std::string shown = AudioWarningText(text, backend ? backend->OpenFailure() : "");
      QMessageBox box(QMessageBox::Warning, ToQt(title), ToQt(shown), QMessageBox::Ok);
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
    return 1;
  }
  return CaughtStopSignal() ? 128 + CaughtStopSignal() : 0;
}
