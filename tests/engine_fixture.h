// SPDX-License-Identifier: GPL-3.0-or-later
// A started engine over in-memory controls and the virtual audio backend,
// with warnings recorded instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/capture.h"
#include "audio/playback.h"
#include "audio/virtual_backend.h"
#include "modem/modem_state.h"
#include "station/headless.h"
#include "station/station.h"
#include "tx/ptt.h"
#include "tx/transmitter.h"
#include "ui/alert.h"
#include "ui/form.h"

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    station.ResetRecord();
    TheStation().Tx.Reset();
    ResetReceiver(station.Main);
    previousBackend_ = SetAudioBackend(&audio);
    previousAlert_ = SetAlertFunction(
        [this](const std::string& title, const std::string& text) { alerts.emplace_back(title, text); });
    form.Timer2.OnTimer = [this] { station.RefillTransmit(); };
  }
  ~EngineTest() override {
    StopPlayback();
    StopCapture();
    station.Keying.Close();
    station.Keying.SetMethod(PttMethod{});
    ChosenInputDevice.clear();
    ChosenOutputDevice.clear();
    SetAudioBackend(previousBackend_);
    SetAlertFunction(previousAlert_);
  }

  // Start-up state at a speed profile (0, 1, 2 for 1, 2, 4 symbols/s).
  void Start(size_t speedIndex, std::optional<unsigned> centre = std::nullopt) { StartEngine(speedIndex, centre); }

  Station& station = TheStation();  // the program's, which the engine's calls operate
  MemoryForm form;
  VirtualAudio audio;
  std::vector<std::pair<std::string, std::string>> alerts;

 private:
  AudioBackend* previousBackend_;
  AlertFunction previousAlert_;
};
