// SPDX-License-Identifier: GPL-3.0-or-later
// The window under the offscreen platform in a fresh working directory, on
// virtual audio devices stepped by a timer of their own, with warnings and
// information boxes recorded; and a wait that runs a real event loop.
#pragma once
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "window/Unit1.h"
#include "window/qso_window.h"
#include "audio/virtual_backend.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "ui/alert.h"

inline bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() > timeoutMs) loop.quit();
  });
  poll.start(1);
  loop.exec();
  return done();
}

class Window : public ::testing::Test {
 protected:
  Window() {
    char tmpl[] = "/tmp/kemro-gui-XXXXXX";
    dir_ = mkdtemp(tmpl);
    char cwd[4096];
    oldCwd_ = getcwd(cwd, sizeof cwd);
    chdir(dir_.c_str());
    station.ResetRecord();
    TheStation().Tx.Reset();
    previousBackend_ = SetAudioBackend(&audio);
    previousAlert_ = SetAlertFunction([this](const std::string& t, const std::string& x) { alerts.push_back({t, x}); });
    // The devices' clock: one capture block every 2 ms, faster than real time.
    QObject::connect(&clock_, &QTimer::timeout, [this] { audio.Advance(2048); });
  }
  ~Window() override {
    form.reset();
    SetAudioBackend(previousBackend_);
    SetAlertFunction(previousAlert_);
    chdir(oldCwd_.c_str());
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Open(bool startUp = true) {
    form = std::make_unique<TForm1>();
    form->ShowInformation = [this](const QString& t, const QString& x) {
      alerts.push_back({t.toStdString(), x.toStdString()});
    };
    form->Qso->FirstStart = [this] { ++firstStarts; };  // the guide's own tests show it
    if (startUp) form->FormActivate();
    clock_.start(2);
  }
  void PauseAudio() { clock_.stop(); }
  void ResumeAudio() { clock_.start(2); }
  void WriteConfig(const std::string& text) { std::ofstream("QUORIVEN.INI", std::ios::binary) << text; }
  const std::string& Dir() const { return dir_; }  // the working directory, absolute

  Station& station = TheStation();  // the program's, which the window operates
  VirtualAudio audio;
  std::vector<std::pair<std::string, std::string>> alerts;
  std::unique_ptr<TForm1> form;
  int firstStarts = 0;  // set-up guides the window asked for

 private:
  std::string dir_, oldCwd_;
  AudioBackend* previousBackend_;
  AlertFunction previousAlert_;
  QTimer clock_;
};

inline std::string Text(QPlainTextEdit* m) { return m->toPlainText().toStdString(); }
