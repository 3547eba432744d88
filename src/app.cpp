// Program entry: the application, the main window and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <exception>

#include "Unit1.h"
#include "audio/portaudio_backend.h"
#include "station/switching.h"
#include "ui/alert.h"

namespace {
std::atomic<bool> StopRequested{false};
void RequestStop(int) { StopRequested = true; }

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
}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  app.setApplicationName("Kemro");
  try {
    PortAudioBackend audio;
    SetAudioBackend(&audio);
    SetAlertFunction([](const std::string& title, const std::string& text) {
      QMessageBox box(QMessageBox::Warning, ToQt(title), ToQt(text), QMessageBox::Ok);
      box.exec();
    });
    TForm1 Form1;
    // SIGINT and SIGTERM close the window like Exit, so the transmitter is
    // released and the devices are closed before the program ends; quit also
    // ends a warning box's loop that may be waiting for its OK.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, [&Form1] {
      if (!StopRequested) return;
      Form1.close();
      QCoreApplication::quit();
    });
    stopWatch.start(100);
    Form1.show();
    app.exec();
    ShutDownStation();  // again: a start-up interrupted in a warning may have reopened capture
    SetAudioBackend(nullptr);
  } catch (const std::exception& ex) {
    QMessageBox::critical(nullptr, app.applicationName(), QString::fromLocal8Bit(ex.what()));
  }
  return 0;
}
