// SPDX-License-Identifier: GPL-3.0-or-later
// The engine fixture in a fresh working directory of its own (for
// "QUORIVEN.INI" and the text files), with the PTT port replaced by a
// recorder of what is done to it.
#pragma once
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/serial_port.h"
#include "tx/ptt.h"

// Changes into a new empty directory and back, removing it.
class TempWorkDir {
 public:
  TempWorkDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kemro-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~TempWorkDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

 private:
  std::filesystem::path previous_, path_;
};

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every call on the port as a word: "open COM1", "up", "down", "close"; a
// single line moved is named: "up rts".
class RecordingLines : public SerialLines {
 public:
  // Every line's port records here while this lives.
  RecordingLines() : previous_(SetSerialLinesMaker(Make)) { Current() = this; }
  ~RecordingLines() override {
    SetSerialLinesMaker(previous_);
    Current() = nullptr;
  }
  RecordingLines(const RecordingLines&) = delete;
  RecordingLines& operator=(const RecordingLines&) = delete;

  bool Open(const std::string& port) override {
    Events.push_back("open " + port);
    return !FailOpen;
  }
  bool SetLines(bool asserted, unsigned mask) override {
    Events.push_back(std::string(asserted ? "up" : "down") + (mask == DtrAndRts ? "" : std::string(" ") + SerialLineWord(mask)));
    if (OnSetLines) OnSetLines(asserted);
    if (!FailLines) return true;
    errno = EIO;
    return false;
  }
  bool Present() override {
    errno = Gone ? EIO : 0;
    return !Gone;
  }
  void Close() override { Events.push_back("close"); }

  std::vector<std::string> Events;
  bool FailOpen = false;                 // the next opens fail
  bool FailLines = false;                // the device refuses to move its lines
  bool Gone = false;                     // the device has vanished (an adapter unplugged)
  std::function<void(bool)> OnSetLines;  // sees the engine's state at each change

 private:
  // A line's own port, its calls recorded by the recorder in place; a line
  // that outlives its test (the station's PTT lives on) records nowhere.
  class Port : public SerialLines {
   public:
    bool Open(const std::string& port) override { return Current() && Current()->Open(port); }
    bool SetLines(bool asserted, unsigned mask) override { return Current() && Current()->SetLines(asserted, mask); }
    bool Present() override { return Current() && Current()->Present(); }
    void Close() override {
      if (Current()) Current()->Close();
    }
  };
  static RecordingLines*& Current() {
    static RecordingLines* current = nullptr;
    return current;
  }
  static std::unique_ptr<SerialLines> Make() { return std::make_unique<Port>(); }
  SerialLinesMaker previous_;
};

class StationTest : public EngineTest {
 protected:
  TempWorkDir dir;
  RecordingLines lines;
};
