// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up guide of a first start, shown after the described "No
// Configuration File" box: the call sign; the sound card's input, with its
// level, and output, with a short test tone at the transmit level; the PTT
// with Test PTT; the speed. "Save" writes QUORIVEN.INI and kemro.conf and
// applies them; closing it leaves the program as described.
#pragma once
#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "audio/wave_device.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StationDialog;

// A described audio warning ("Cannot Open Audio Input Device", the device's
// name) as the window shows it: the system's reason and where to choose
// another device on further lines. Any other warning passes unchanged.
std::string AudioWarningText(const std::string& text, const std::string& reason);

class FirstStartGuide : public QDialog {
 public:
  explicit FirstStartGuide(QWidget* parent);
  ~FirstStartGuide() override;
  // Save: the Set Up panel's OK with the call (no port, no delay), the
  // station's devices, level and PTT, and the speed.
  void Apply();

  QLineEdit* Call;
  QComboBox* Speed;
  StationDialog* Station;  // its devices, level and PTT, without its own buttons
  QLabel* InputLevel;
  QPushButton *ToneButton, *SaveButton;
  QLabel* ToneResult;
  static constexpr int ToneMs = 1000;
  static constexpr int ToneHz = 1000;

 private:
  void PlayTone();
  void StopTone();

  QTimer meter_;
  std::unique_ptr<WaveOut> tone_;
  std::vector<int16_t> toneSamples_;
  WaveBuffer toneBuffer_;
};
